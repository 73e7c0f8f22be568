// Damaged FITS headers are refused with the card that is wrong, before
// cfitsio reads them: each of these once crashed dftkit (a buffer overflow in
// cfitsio, an allocation of 9e18 rows) or was misreported.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dftkit/io/fits_card.h"
#include "dftkit/io/fits_header_check.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/series_input.h"
#include "fits_cards.h"

namespace dft::kit {
namespace {

using testing::fitsCard;
using testing::fitsFileOf;
using testing::fitsHeader;
using testing::primaryCards;
using testing::tableCards;
using testing::tableData;

// Builds small FITS files in memory, damages one spot in each and compares the whole refusal with
// the expected text. tableCards() gives a sound table header, tableWith and tableAnd change or
// append a card, fitsFileOf turns the cards into a file, and readingFailure hands the bytes to
// seriesFromBytes and returns the error's text. One test reads the undamaged file, so that a
// refusal can be put down to the damage; the last parses single cards without a file around them.
std::string readingFailure(const std::string& bytes) {
  std::ostringstream warnings;
  try {
    seriesFromBytes(bytes, "LC.FITS", SeriesRequest{}, warnings);
  } catch (const InputError& error) {
    return error.what();
  }
  // No expected message equals this text, so a damaged file that is read without complaint fails
  // its case.
  return "(taken)";
}

// The table's cards with card `number` (from 1) replaced by `card`.
std::vector<std::string> tableWith(std::size_t number, const std::string& card) {
  std::vector<std::string> cards = tableCards();
  // `number` must lie within the cards, as the index is not checked. Replacing in place keeps the
  // other cards' numbers, so tableWith(9, ...) is expected to be refused at card 9.
  cards[number - 1] = card;
  return cards;
}

std::vector<std::string> tableAnd(const std::string& card) {
  std::vector<std::string> cards = tableCards();
  // The sound table has 13 cards, so the added one is card 14 in the messages.
  cards.push_back(card);
  return cards;
}

// Whole, and without the padding of its last block (cfitsio reads whole
// blocks: under AddressSanitizer a read past the bytes is a finding).
TEST(FitsHeaderTest, TheHandMadeLightCurveReadsPaddedOrNot) {
  const std::string whole = fitsFileOf(tableCards());
  // 5,824 bytes are two header blocks of 2,880 and four rows of 16; with its data padded to a
  // third block the file has 8,640.
  for (const std::string& bytes : {whole, whole.substr(0, 2 * 2880 + 4 * 16)}) {
    std::ostringstream warnings;
    const SeriesInput input = seriesFromBytes(bytes, "LC.FITS", SeriesRequest{}, warnings);
    EXPECT_EQ(input.report.table, "LIGHTCURVE (HDU 2)");
    EXPECT_EQ(input.report.valueColumn, "FLUX");
    // ASSERT, because the lines below index the fourth row, whose 16 bytes are the last of the
    // unpadded file.
    ASSERT_EQ(input.series.storedTimes.size(), 4u);
    EXPECT_EQ(input.series.storedTimes[3], 4.0);
    EXPECT_EQ(input.series.values[3], 14.0);
  }
}

TEST(FitsHeaderTest, DamagedHeadersAreRefusedNamingTheCard) {
  const std::string damaged = "LC.FITS: damaged FITS header: ";
  // Keyword and "= " take 10 of a card's 80 bytes, so 70 characters fill it to the end.
  const std::string seventy(70, 'A');
  const std::string primary = fitsHeader(primaryCards());
  std::string tab = fitsCard("TTYPE1", "'TIME'");
  // Index 14 is byte 15 in the message, which counts from 1.
  tab[14] = '\t';
  // 5000^8 is about 3.9e29. The product fits 64 bits up to the fifth axis (3.125e18) and not from
  // the sixth, yet the message names card 11, the last axis: NAXIS1 to NAXIS8 are cards 4 to 11.
  std::vector<std::string> imageCards = {fitsCard("XTENSION", "'IMAGE'"), fitsCard("BITPIX", "8"), fitsCard("NAXIS", "8")};
  for (int n = 1; n <= 8; ++n) imageCards.push_back(fitsCard("NAXIS" + std::to_string(n), "5000"));
  imageCards.push_back(fitsCard("PCOUNT", "0"));
  imageCards.push_back(fitsCard("GCOUNT", "1"));
  const std::string image = fitsHeader(imageCards);
  std::string noEnd = primary + tableCards()[0] + tableCards()[1];
  // Blanks fill the header to one block, 36 cards of 80 bytes, so END is missed at card 37, the
  // first past the file's end.
  noEnd.resize(primary.size() + 2880, ' ');
  struct Case {
    const char* corner;
    std::string bytes;
    std::string message;
  };
  // Neighbouring cases pin which check speaks. 9000000000000000000 still fits a signed 64-bit
  // integer (largest about 9.22e18) and is refused against the file's size; twenty nines are
  // refused as an integer. The cut at 2880 + 14 * 80 keeps END, card 14, but not the rest of its
  // block. In the XTENSION case '=' stands at byte 10 instead of 9, so the card has no value. The
  // gzip bytes need an explicit length because they contain a NUL.
  const Case cases[] = {
      {"a column name of 70 characters without quotes", fitsFileOf(tableWith(9, fitsCard("TTYPE1", seventy))),
       damaged + "card 9 of HDU 2: TTYPE1 holds \"" + seventy + "\", which is neither a text in quotes nor a number"},
      {"a row count no file could hold", fitsFileOf(tableWith(5, fitsCard("NAXIS2", "9000000000000000000"))),
       damaged + "card 5 of HDU 2: NAXIS2 = 9000000000000000000 is more than the file's 8640 bytes could hold"},
      {"a row count beyond 64 bits", fitsFileOf(tableWith(5, fitsCard("NAXIS2", "99999999999999999999"))),
       damaged + "card 5 of HDU 2: NAXIS2 must hold an integer of 64 bits, not 99999999999999999999"},
      {"axes whose product overflows", primary + image,
       damaged + "card 11 of HDU 2: the data's size, the product of the axes, overflows 64 bits"},
      {"a quote never closed", fitsFileOf(tableWith(9, fitsCard("TTYPE1", "'TIME"))),
       damaged + "card 9 of HDU 2: TTYPE1 begins a text with a quote that is never closed"},
      {"more than a comment after the text", fitsFileOf(tableWith(9, fitsCard("TTYPE1", "'TIME' s"))),
       damaged + "card 9 of HDU 2: TTYPE1 has \"s\" after its value, where only a comment after '/' may stand"},
      {"a control byte", fitsFileOf(tableWith(9, tab)),
       damaged + "card 9 of HDU 2: byte 15 is 0x09, not a printable ASCII character"},
      {"a keyword in lower case", fitsFileOf(tableWith(9, fitsCard("ttype1", "'TIME'"))),
       damaged + "card 9 of HDU 2: the keyword \"ttype1\" holds 't', which a keyword cannot (A-Z, 0-9, - and _)"},
      {"a keyword with a blank inside", fitsFileOf(tableAnd(fitsCard("OB JECT", "'x'"))),
       damaged + "card 14 of HDU 2: the keyword \"OB JECT\" has a blank inside"},
      {"no END card", noEnd, damaged + "card 37 of HDU 2: the file ends before the header's END card"},
      {"a header cut inside its block", fitsFileOf(tableCards()).substr(0, 2880 + 14 * 80),
       damaged + "card 14 of HDU 2: the file ends before the header's last 2,880-byte block is complete"},
      {"a card cut short", primary.substr(0, 100), damaged + "card 2 of HDU 1: the file ends inside the card, after 20 of its 80 bytes"},
      {"rows that the columns do not fill", fitsFileOf(tableWith(4, fitsCard("NAXIS1", "20"))),
       damaged + "card 4 of HDU 2: NAXIS1 = 20, but the columns' TFORMs give rows of 16 bytes"},
      {"a column of no type", fitsFileOf(tableWith(12, fitsCard("TFORM2", "'Z'"))),
       damaged + "card 12 of HDU 2: TFORM2 = 'Z' is no binary table column's form"},
      {"a column repeated beyond the file", fitsFileOf(tableWith(12, fitsCard("TFORM2", "'99999999999999999999D'"))),
       damaged + "card 12 of HDU 2: TFORM2 = '99999999999999999999D' is no binary table column's form"},
      {"a column without its form", fitsFileOf(tableWith(8, fitsCard("TFIELDS", "3"))),
       damaged + "card 8 of HDU 2: TFIELDS = 3, but there is no TFORM3"},
      {"a mandatory keyword out of its place", fitsFileOf(tableWith(4, fitsCard("NAXIS2", "4"))),
       damaged + "card 4 of HDU 2: NAXIS1 must stand here, not NAXIS2"},
      {"a BITPIX of no type", fitsFileOf(tableWith(2, fitsCard("BITPIX", "7"))),
       damaged + "card 2 of HDU 2: BITPIX = 7 is none of 8, 16, 32, 64, -32 and -64"},
      {"a scale that is no number", fitsFileOf(tableAnd(fitsCard("TSCAL1", "'x'"))),
       damaged + "card 14 of HDU 2: TSCAL1 must hold a number, not 'x'"},
      {"a column name that is a number", fitsFileOf(tableWith(9, fitsCard("TTYPE1", std::string(70, '7')))),
       damaged + "card 9 of HDU 2: TTYPE1 must hold a text in quotes, not " + std::string(70, '7')},
      {"an extension's type without its value indicator", fitsFileOf(tableWith(1, "XTENSION ='BINTABLE'" + std::string(60, ' '))),
       damaged + "card 1 of HDU 2: XTENSION must hold a text in quotes, not nothing"},
      {"random groups", fitsHeader({fitsCard("SIMPLE", "T"), fitsCard("BITPIX", "8"), fitsCard("NAXIS", "0"),
                                    fitsCard("GROUPS", "T")}),
       damaged + "card 4 of HDU 1: GROUPS = T: random groups, which dftkit does not read"},
      {"an extension of no kind cfitsio sizes as we do", fitsFileOf(tableWith(1, fitsCard("XTENSION", "'FOREIGN'"))),
       damaged + "card 1 of HDU 2: XTENSION = 'FOREIGN' is none of IMAGE, TABLE and BINTABLE"},
      {"a table of two groups", fitsFileOf(tableWith(7, fitsCard("GCOUNT", "2"))),
       damaged + "card 7 of HDU 2: GCOUNT must be 1 in an extension"},
      {"a file that says it is no FITS", fitsHeader({fitsCard("SIMPLE", "F"), fitsCard("BITPIX", "8"), fitsCard("NAXIS", "0")}),
       damaged + "card 1 of HDU 1: SIMPLE = F: the file does not claim to be FITS"},
      {"data cut short", fitsFileOf(tableCards()).substr(0, 5800),
       "LC.FITS is cut short: its table needs 5824 bytes, the file has 5800"},
      {"a tile-compressed table",
       fitsFileOf(tableAnd(fitsCard("ZTABLE", "T"))),
       "LC.FITS holds a tile-compressed table (HDU 2), which dftkit does not read; write it uncompressed first "
       "(funpack LC.FITS)"},
      {"a column of arrays of variable length", fitsFileOf(tableWith(12, fitsCard("TFORM2", "'1PD(4)'"))),
       "LC.FITS: column FLUX holds arrays of variable length (a P or Q TFORM), which dftkit does not read"},
      {"a file compressed with gzip", std::string("\x1F\x8B\x08\x00", 4) + "rest",
       "LC.FITS is compressed with gzip, which dftkit does not read; unpack it first (gunzip)"},
  };
  for (const Case& c : cases) EXPECT_EQ(readingFailure(c.bytes), c.message) << c.corner;
}

TEST(FitsCardTest, ValuesByKind) {
  struct Case {
    std::string value;
    FitsValueKind kind;
    std::string text;
  };
  // A doubled quote inside a text stands for one, and blanks before the closing quote are kept. A
  // comment after '/' is not part of the value. Undefined is a card with a value indicator but no
  // value, unlike None below.
  const Case cases[] = {
      {"'O''HARA  '  / a name", FitsValueKind::Text, "O'HARA  "},
      {"T", FitsValueKind::Logical, "T"},
      {"-32 / bits", FitsValueKind::Integer, "-32"},
      {"1.5D-3", FitsValueKind::Real, "1.5D-3"},
      {".5", FitsValueKind::Real, ".5"},
      {"(1.5, -2)", FitsValueKind::Complex, "(1.5, -2)"},
      {"  / nothing", FitsValueKind::Undefined, ""},
  };
  for (const Case& c : cases) {
    const FitsCard card = parseFitsCard(fitsCard("KEY", c.value));
    EXPECT_EQ(card.keyword, "KEY") << c.value;
    EXPECT_EQ(card.kind, c.kind) << c.value;
    EXPECT_EQ(card.value, c.text) << c.value;
  }
  EXPECT_EQ(parseFitsCard(fitsCard("NAXIS", "2 / axes")).integer(), 2);
  // Sizes round up to whole blocks: 2,881 bytes need two, 2 * 2880 = 5760.
  EXPECT_EQ(wholeFitsBlocks(2881), 5760u);
  // Spelled out by hand: bytes 9 and 10 are blank where a value card has "= ", so the quote
  // further on opens nothing.
  std::string comment = "COMMENT   anything 'at all";
  comment.resize(80, ' ');
  EXPECT_EQ(parseFitsCard(comment).kind, FitsValueKind::None);
  // In turn: a letter after the number, an exponent without a mantissa, a complex number without
  // its second part, and a second text where only a comment may follow.
  for (const char* refused : {"1.5x", "E5", "(1, )", "'a' 'b'"}) {
    EXPECT_THROW(parseFitsCard(fitsCard("KEY", refused)), FitsCardFault) << refused;
  }
}

}  // namespace
}  // namespace dft::kit
