#include "dftkit/io/fits_header_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dftkit/io/fits_card.h"
#include "dftkit/io/input_error.h"

namespace dft::kit {
namespace {

constexpr std::int64_t MOST_AXES = 999;
constexpr std::int64_t MOST_FIELDS = 999;
constexpr std::string_view END = "END";
constexpr std::string_view EXTENSION = "XTENSION";
constexpr std::string_view ASCII_TABLE = "TABLE";
constexpr std::string_view IMAGE = "IMAGE";
// cfitsio reads the two older names of a binary table as binary tables too.
constexpr std::string_view BINARY_TABLES[] = {"BINTABLE", "A3DTABLE", "3DTABLE"};

// Where a fault lies, for its message.
struct Place {
  std::string_view file;
  std::size_t hdu = 1;   ///< from 1, the primary HDU first
  std::size_t card = 1;  ///< from 1 within the HDU's header
};

[[noreturn]] void damaged(const Place& place, const std::string& what) {
  throw InputError(std::string(place.file) + ": damaged FITS header: card " + std::to_string(place.card) + " of HDU " +
                   std::to_string(place.hdu) + ": " + what);
}

// One header as read: its cards in order (cards[i] is card i + 1, END the
// last) and where its data begins.
struct Header {
  Place place;
  std::vector<FitsCard> cards;
  std::size_t dataStart = 0;

  Place at(std::size_t index) const { return Place{place.file, place.hdu, index + 1}; }
  // The index of the first card with `keyword`; none when there is none.
  std::optional<std::size_t> find(std::string_view keyword) const {
    for (std::size_t i = 0; i < cards.size(); ++i) {
      if (cards[i].keyword == keyword) return i;
    }
    return std::nullopt;
  }
};

// 1. The cards from `start` up to END, and the header's whole blocks in the file.
Header readHeader(std::string_view bytes, std::size_t start, Place place) {
  Header header{place, {}, 0};
  for (std::size_t index = 0;; ++index) {
    const std::size_t offset = start + index * FITS_CARD_BYTES;
    if (offset + FITS_CARD_BYTES > bytes.size()) {
      damaged(header.at(index), offset >= bytes.size() ? "the file ends before the header's END card"
                                                       : "the file ends inside the card, after " +
                                                             std::to_string(bytes.size() - offset) + " of its 80 bytes");
    }
    try {
      header.cards.push_back(parseFitsCard(bytes.substr(offset, FITS_CARD_BYTES)));
    } catch (const FitsCardFault& fault) {
      damaged(header.at(index), fault.what());
    }
    if (header.cards.back().keyword == END) {
      header.dataStart = wholeFitsBlocks(offset + FITS_CARD_BYTES - start) + start;
      if (header.dataStart > bytes.size()) {
        damaged(header.at(index), "the file ends before the header's last 2,880-byte block is complete");
      }
      return header;
    }
  }
}

// "TTYPE12" has the root "TTYPE"; "NAXIS" has itself.
std::string_view rootOf(std::string_view keyword) {
  while (!keyword.empty() && keyword.back() >= '0' && keyword.back() <= '9') keyword.remove_suffix(1);
  return keyword;
}

// What a keyword that cfitsio or dftkit reads must hold, wherever it stands.
enum class Expected { Text, Number, Integer, Logical };
struct KeywordRule {
  std::string_view root;
  bool numbered;  ///< TTYPEn: the root followed by a column number
  Expected expected;
};
constexpr KeywordRule KEYWORD_RULES[] = {
    {"XTENSION", false, Expected::Text}, {"EXTNAME", false, Expected::Text},  {"TIMESYS", false, Expected::Text},
    {"TTYPE", true, Expected::Text},     {"TFORM", true, Expected::Text},     {"TUNIT", true, Expected::Text},
    {"TDISP", true, Expected::Text},     {"TDIM", true, Expected::Text},      {"TSCAL", true, Expected::Number},
    {"TZERO", true, Expected::Number},   {"BJDREFI", false, Expected::Number}, {"BJDREFF", false, Expected::Number},
    {"BSCALE", false, Expected::Number}, {"BZERO", false, Expected::Number},  {"TBCOL", true, Expected::Integer},
    {"THEAP", false, Expected::Integer}, {"EXTVER", false, Expected::Integer}, {"BLANK", false, Expected::Integer},
    {"BITPIX", false, Expected::Integer}, {"NAXIS", true, Expected::Integer}, {"NAXIS", false, Expected::Integer},
    {"PCOUNT", false, Expected::Integer}, {"GCOUNT", false, Expected::Integer}, {"TFIELDS", false, Expected::Integer},
    {"SIMPLE", false, Expected::Logical}, {"EXTEND", false, Expected::Logical}, {"GROUPS", false, Expected::Logical},
    {"ZIMAGE", false, Expected::Logical}, {"ZTABLE", false, Expected::Logical},
};

bool holds(const FitsCard& card, Expected expected) {
  switch (expected) {
    case Expected::Text: return card.kind == FitsValueKind::Text;
    case Expected::Number: return card.kind == FitsValueKind::Integer || card.kind == FitsValueKind::Real;
    case Expected::Integer: return card.integer().has_value();
    case Expected::Logical: return card.kind == FitsValueKind::Logical;
  }
  return false;
}

const char* expectedText(Expected expected) {
  switch (expected) {
    case Expected::Text: return "a text in quotes";
    case Expected::Number: return "a number";
    case Expected::Integer: return "an integer of 64 bits";
    case Expected::Logical: return "T or F";
  }
  return "";
}

std::string valueText(const FitsCard& card) {
  if (card.kind == FitsValueKind::Undefined || card.kind == FitsValueKind::None) return "nothing";
  return card.kind == FitsValueKind::Text ? "'" + card.value + "'" : card.value;
}

// 2. Every value card of a keyword in KEYWORD_RULES holds what the rule says.
void checkKeywordValues(const Header& header) {
  for (std::size_t i = 0; i < header.cards.size(); ++i) {
    const FitsCard& card = header.cards[i];
    if (card.kind == FitsValueKind::None) continue;
    const std::string_view root = rootOf(card.keyword);
    const bool numbered = root.size() < card.keyword.size();
    for (const KeywordRule& rule : KEYWORD_RULES) {
      if ((numbered ? root : std::string_view(card.keyword)) != rule.root || numbered != rule.numbered) continue;
      if (!holds(card, rule.expected)) {
        damaged(header.at(i), card.keyword + " must hold " + expectedText(rule.expected) + ", not " + valueText(card));
      }
    }
  }
}

// The card at `index` must be `keyword` (a mandatory keyword in its place),
// an integer from `least` to `most`; `most` is the file's size for a count of
// bytes, rows or groups, which no file can hold more of than it has bytes.
std::int64_t integerAt(const Header& header, std::size_t index, const std::string& keyword, std::int64_t least,
                       std::int64_t most, bool mostIsFileSize = false) {
  const std::size_t last = header.cards.size() - 1;
  const FitsCard& card = header.cards[std::min(index, last)];
  if (index > last || card.keyword != keyword) {
    damaged(header.at(std::min(index, last)),
            keyword + " must stand here, not " + (card.keyword.empty() ? "a card without a keyword" : card.keyword));
  }
  const std::optional<std::int64_t> value = card.integer();
  if (!value) damaged(header.at(index), keyword + " must hold an integer of 64 bits, not " + valueText(card));
  if (*value < least) damaged(header.at(index), keyword + " = " + card.value + " is below " + std::to_string(least));
  if (*value > most) {
    const std::string limit = mostIsFileSize ? " is more than the file's " + std::to_string(most) + " bytes could hold"
                                             : " is above " + std::to_string(most);
    damaged(header.at(index), keyword + " = " + card.value + limit);
  }
  return *value;
}

// The sizes the mandatory keywords give.
struct Shape {
  std::int64_t bitpix = 8;
  std::vector<std::int64_t> axes;
  std::int64_t pcount = 0, gcount = 1;
  std::string extension;  ///< XTENSION without its trailing blanks; empty for the primary HDU
  std::size_t gcountIndex = 0;
};

// 3. SIMPLE or XTENSION, BITPIX, NAXIS, NAXISn, then for an extension PCOUNT and GCOUNT.
Shape mandatoryShape(const Header& header, bool primary, std::int64_t most) {
  Shape shape;
  const FitsCard& first = header.cards.front();
  if (primary ? first.keyword != "SIMPLE" : first.keyword != EXTENSION) {
    damaged(header.at(0), std::string(primary ? "SIMPLE" : "XTENSION") + " must stand here, not " + first.keyword);
  }
  if (primary && first.value != "T") damaged(header.at(0), "SIMPLE = " + valueText(first) + ": the file does not claim to be FITS");
  if (!primary && first.kind != FitsValueKind::Text) {
    damaged(header.at(0), "XTENSION must hold a text in quotes, not " + valueText(first));
  }
  if (!primary) {
    shape.extension = first.value;
    while (!shape.extension.empty() && shape.extension.back() == ' ') shape.extension.pop_back();
  }
  shape.bitpix = integerAt(header, 1, "BITPIX", -64, 64);
  if (shape.bitpix != 8 && shape.bitpix != 16 && shape.bitpix != 32 && shape.bitpix != 64 && shape.bitpix != -32 &&
      shape.bitpix != -64) {
    damaged(header.at(1), "BITPIX = " + std::to_string(shape.bitpix) + " is none of 8, 16, 32, 64, -32 and -64");
  }
  const std::int64_t axes = integerAt(header, 2, "NAXIS", 0, MOST_AXES);
  for (std::int64_t n = 1; n <= axes; ++n) {
    shape.axes.push_back(integerAt(header, static_cast<std::size_t>(2 + n), "NAXIS" + std::to_string(n), 0, most, true));
  }
  if (primary) return shape;
  const std::size_t next = 3 + shape.axes.size();
  shape.pcount = integerAt(header, next, "PCOUNT", 0, most, true);
  shape.gcount = integerAt(header, next + 1, "GCOUNT", 0, most, true);
  shape.gcountIndex = next + 1;
  return shape;
}

bool isBinaryTable(const Shape& shape) {
  return std::find(std::begin(BINARY_TABLES), std::end(BINARY_TABLES), shape.extension) != std::end(BINARY_TABLES);
}

// 3b. Only the kinds of HDU whose size cfitsio computes as we do: a primary
// HDU without random groups, an IMAGE, a TABLE or a binary table, each
// extension one group (and only a binary table with a heap).
void checkHduKind(const Header& header, const Shape& shape) {
  if (shape.extension.empty()) {
    const std::optional<std::size_t> groups = header.find("GROUPS");
    if (groups && header.cards[*groups].value == "T") {
      damaged(header.at(*groups), "GROUPS = T: random groups, which dftkit does not read");
    }
    return;
  }
  const bool binary = isBinaryTable(shape);
  if (!binary && shape.extension != IMAGE && shape.extension != ASCII_TABLE) {
    damaged(header.at(0), "XTENSION = '" + shape.extension + "' is none of IMAGE, TABLE and BINTABLE");
  }
  if (shape.gcount != 1) damaged(header.at(shape.gcountIndex), "GCOUNT must be 1 in an extension");
  if (!binary && shape.pcount != 0) {
    damaged(header.at(shape.gcountIndex - 1), "PCOUNT must be 0 in an extension of type " + shape.extension);
  }
}

// The bytes a row of a binary table's column takes, by its TFORM: "16A" 16,
// "E" 4, "1PE(100)" 8 (a descriptor into the heap); none for no such type.
std::optional<std::uint64_t> columnBytes(std::string_view form, std::uint64_t most) {
  while (!form.empty() && form.front() == ' ') form.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < form.size() && form[digits] >= '0' && form[digits] <= '9') ++digits;
  std::uint64_t repeat = 1;
  if (digits > 0) {
    const auto [end, error] = std::from_chars(form.data(), form.data() + digits, repeat);
    if (error != std::errc() || repeat > most) return std::nullopt;
  }
  if (digits == form.size()) return std::nullopt;
  constexpr std::array<std::pair<char, std::uint64_t>, 12> WIDTHS = {
      {{'L', 1}, {'B', 1}, {'I', 2}, {'J', 4}, {'K', 8}, {'A', 1}, {'E', 4}, {'D', 8}, {'C', 8}, {'M', 16}, {'P', 8}, {'Q', 16}}};
  const char type = form[digits];
  if (type == 'X') return (repeat + 7) / 8;
  for (const auto& [letter, width] : WIDTHS) {
    if (letter == type) return repeat * width;  // repeat <= file size: no overflow
  }
  return std::nullopt;
}

// 4. A table's TFIELDS in its place and a TFORMn for each column; a binary
// table's column widths add up to its row, an ASCII table's columns begin in it.
void checkTableColumns(const Header& header, const Shape& shape, std::int64_t most) {
  const bool binary = isBinaryTable(shape);
  if (shape.bitpix != 8 || shape.axes.size() != 2) {
    damaged(header.at(1), std::string(binary ? "a binary" : "an ASCII") + " table has BITPIX = 8 and NAXIS = 2");
  }
  const std::size_t fieldsIndex = shape.gcountIndex + 1;
  const std::int64_t fields = integerAt(header, fieldsIndex, "TFIELDS", 0, MOST_FIELDS);
  std::uint64_t rowBytes = 0;
  for (std::int64_t n = 1; n <= fields; ++n) {
    const std::string keyword = "TFORM" + std::to_string(n);
    const std::optional<std::size_t> index = header.find(keyword);
    if (!index) damaged(header.at(fieldsIndex), "TFIELDS = " + std::to_string(fields) + ", but there is no " + keyword);
    if (!binary) continue;
    const std::optional<std::uint64_t> bytes = columnBytes(header.cards[*index].value, static_cast<std::uint64_t>(most));
    if (!bytes) damaged(header.at(*index), keyword + " = '" + header.cards[*index].value + "' is no binary table column's form");
    rowBytes += *bytes;  // at most 999 columns of at most 16 x the file's size each: no overflow
  }
  if (binary && rowBytes != static_cast<std::uint64_t>(shape.axes[0])) {
    damaged(header.at(3), "NAXIS1 = " + std::to_string(shape.axes[0]) + ", but the columns' TFORMs give rows of " +
                              std::to_string(rowBytes) + " bytes");
  }
}

// 5. The data's bytes: |BITPIX| / 8 x GCOUNT x (PCOUNT + NAXIS1 x ... x NAXISn),
// none when that overflows.
std::optional<std::uint64_t> dataBytes(const Shape& shape) {
  std::uint64_t elements = 0;
  if (!shape.axes.empty()) {
    elements = 1;
    for (const std::int64_t axis : shape.axes) {
      if (__builtin_mul_overflow(elements, static_cast<std::uint64_t>(axis), &elements)) return std::nullopt;
    }
  }
  std::uint64_t bytes = 0;
  if (__builtin_add_overflow(elements, static_cast<std::uint64_t>(shape.pcount), &bytes) ||
      __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(shape.gcount), &bytes) ||
      __builtin_mul_overflow(bytes, static_cast<std::uint64_t>(shape.bitpix < 0 ? -shape.bitpix : shape.bitpix) / 8,
                             &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

// One HDU checked from `start`; returns where the next would begin.
std::size_t checkHdu(std::string_view bytes, std::size_t start, Place place) {
  const Header header = readHeader(bytes, start, place);
  checkKeywordValues(header);
  const auto most = static_cast<std::int64_t>(bytes.size());
  const Shape shape = mandatoryShape(header, place.hdu == 1, most);
  checkHduKind(header, shape);
  const bool table = isBinaryTable(shape) || shape.extension == ASCII_TABLE;
  if (table) checkTableColumns(header, shape, most);
  const std::optional<std::uint64_t> size = dataBytes(shape);
  if (!size) {
    damaged(header.at(shape.axes.size() + 2), "the data's size, the product of the axes, overflows 64 bits");
  }
  if (*size > bytes.size() - header.dataStart) {
    throw InputError(std::string(place.file) + " is cut short: its " +
                     (table ? std::string("table") : "HDU " + std::to_string(place.hdu)) + " needs " +
                     std::to_string(header.dataStart + *size) + " bytes, the file has " + std::to_string(bytes.size()));
  }
  return header.dataStart + wholeFitsBlocks(static_cast<std::size_t>(*size));
}

}  // namespace

std::size_t checkFitsHeaders(std::string_view bytes, std::string_view name) {
  std::size_t start = 0;
  for (std::size_t hdu = 1;; ++hdu) {
    start = checkHdu(bytes, start, Place{name, hdu, 1});
    if (start >= bytes.size()) return bytes.size();
    // Anything else after the last HDU is no HDU; cfitsio is not shown it.
    if (bytes.substr(start, EXTENSION.size()) != EXTENSION) return start;
  }
}

}  // namespace dft::kit
