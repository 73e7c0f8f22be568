/*
 * Opens a FITS file held in memory and reads table columns and keywords from it through cfitsio.
 * The constructor checks the headers, trims and pads the buffer, and hands it over in place.
 * moveToTableWith then selects a table and sets the column names, HDU number and row count that
 * column and tableLabel use, so it must have returned true before they are called. A cfitsio
 * failure becomes an InputError through fail, except for a keyword that may be absent, which gives
 * no value.
 */
#include "dftkit/io/fits_file.h"

#include <fitsio.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "dftkit/io/fits_header_check.h"
#include "dftkit/io/input_error.h"

namespace dft::kit {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The header only declares this type, so the destructor has to be defined here, where unique_ptr
// can see it whole.
struct FitsFile::Handle {
  fitsfile* file = nullptr;
};

FitsFile::FitsFile(std::string bytes, std::string name)
    : name_(std::move(name)), bytes_(std::move(bytes)), handle_(std::make_unique<Handle>()) {
  // cfitsio is shown only the HDUs whose headers passed our checks. It reads
  // whole 2,880-byte blocks, so a last block cut short is completed with the
  // zeros FITS pads data with, not read past the end of the bytes.
  const std::size_t span = checkFitsHeaders(bytes_, name_);
  // The first resize drops whatever follows the last HDU, the second pads: a span of 5,000 bytes
  // grows to 5,760.
  bytes_.resize(span);
  bytes_.resize(wholeFitsBlocks(span), '\0');
  // cfitsio reads the buffer in place; it is ours, and stays alive as long as the file.
  memory_ = bytes_.data();
  // cfitsio keeps the addresses of memory_ and memorySize_, not just their values, so both are
  // members, and bytes_ must not be resized after this.
  memorySize_ = bytes_.size();
  int status = 0;
  if (fits_open_memfile(&handle_->file, name_.c_str(), READONLY, &memory_, &memorySize_, 0, nullptr, &status)) {
    handle_->file = nullptr;
    fail(status, "is no FITS file it can read");
  }
}

FitsFile::~FitsFile() {
  int status = 0;
  if (handle_->file) fits_close_file(handle_->file, &status);
}

void FitsFile::fail(int status, std::string_view doing) const {
  char reason[FLEN_STATUS] = "";
  fits_get_errstatus(status, reason);
  // cfitsio's message stack is shared by the whole process, so it is emptied before the throw and
  // leaves nothing for a later failure.
  fits_clear_errmsg();
  throw InputError(name_ + " " + std::string(doing) + ": " + reason);
}

bool FitsFile::moveToTableWith(std::string_view column) {
  int status = 0;
  int count = 0;
  if (fits_get_num_hdus(handle_->file, &count, &status)) fail(status, "is damaged");
  std::optional<std::string> compressed;
  // HDU 1 is the primary HDU, which is never a table.
  for (int hdu = 2; hdu <= count; ++hdu) {
    int type = 0;
    if (fits_movabs_hdu(handle_->file, hdu, &type, &status)) fail(status, "is damaged");
    if (type != BINARY_TBL) continue;
    // hdu_ and columns_ change during the search but rows_ only on a match, so the three agree
    // only after a true return.
    hdu_ = hdu;
    // Asked before the columns are read, since a compressed image is itself stored as a binary
    // table and would match an empty `column`.
    if (const std::optional<std::string> kind = compressedKind()) {
      if (!compressed) compressed = *kind + " (HDU " + std::to_string(hdu) + ")";
      continue;
    }
    readColumnNames();
    if (column.empty() ||
        std::any_of(columns_.begin(), columns_.end(), [&](const std::string& name) { return sameName(name, column); })) {
      if (fits_get_num_rows(handle_->file, &rows_, &status)) fail(status, "is damaged");
      return true;
    }
  }
  // Reached only when no plain table matched, so a compressed table does not hide a usable one
  // after it.
  if (compressed) {
    throw InputError(name_ + " holds a tile-compressed " + *compressed +
                     ", which dftkit does not read; write it uncompressed first (funpack " + name_ + ")");
  }
  return false;
}

// A binary table that holds a compressed image or table, not columns of its
// own: "image" or "table"; none for a plain table.
std::optional<std::string> FitsFile::compressedKind() {
  for (const char* keyword : {"ZIMAGE", "ZTABLE"}) {
    int value = 0;
    // A fresh status for each keyword: a missing ZIMAGE sets it, and cfitsio would then return
    // from the ZTABLE read at once.
    int status = 0;
    if (fits_read_key(handle_->file, TLOGICAL, keyword, &value, nullptr, &status) == 0 && value) {
      return std::string(keyword) == "ZIMAGE" ? "image" : "table";
    }
    fits_clear_errmsg();
  }
  return std::nullopt;
}

void FitsFile::readColumnNames() {
  int status = 0;
  int count = 0;
  if (fits_get_num_cols(handle_->file, &count, &status)) fail(status, "is damaged");
  columns_.clear();
  for (int index = 1; index <= count; ++index) {
    const std::string keyword = "TTYPE" + std::to_string(index);
    // A column without a TTYPE still gets an entry, "", so that position i in columns_ remains
    // cfitsio's column i + 1.
    columns_.push_back(textKeyword(keyword.c_str()).value_or(""));
  }
}

std::string FitsFile::tableLabel() const {
  char extension[FLEN_VALUE] = "";
  int status = 0;
  fits_read_key(handle_->file, TSTRING, "EXTNAME", extension, nullptr, &status);
  const std::string hdu = "HDU " + std::to_string(hdu_);
  return status == 0 && extension[0] ? std::string(extension) + " (" + hdu + ")" : hdu;
}

std::vector<double> FitsFile::column(std::size_t index) {
  int status = 0;
  // `index` must be below columnNames().size(), as the messages below look up columns_ with it.
  const int number = static_cast<int>(index) + 1;
  int type = 0;
  long repeat = 0, width = 0;
  if (fits_get_coltype(handle_->file, number, &type, &repeat, &width, &status)) fail(status, "is damaged");
  // cfitsio gives the type of a column of variable-length arrays negated.
  if (type < 0) {
    throw InputError(name_ + ": column " + columns_[index] +
                     " holds arrays of variable length (a P or Q TFORM), which dftkit does not read");
  }
  // For text, repeat counts characters, so the type is tested as well: a "1A" column has a repeat
  // of 1 and is still no number.
  if (type == TSTRING || repeat != 1) {
    throw InputError(name_ + ": column " + columns_[index] + " holds " +
                     (type == TSTRING ? "text" : std::to_string(repeat) + " values a row") + ", not one number");
  }
  std::vector<double> values(static_cast<std::size_t>(rows_));
  // cfitsio puts this in place of each null element; a zero here would turn its null check off.
  double null = std::numeric_limits<double>::quiet_NaN();
  int anyNull = 0;
  // An empty table skips the read and gives an empty vector. The values arrive with TSCALn and
  // TZEROn already applied.
  if (rows_ > 0 && fits_read_col(handle_->file, TDOUBLE, number, 1, 1, rows_, &null, values.data(), &anyNull, &status)) {
    fail(status, "cannot be read");
  }
  return values;
}

std::optional<double> FitsFile::numberKeyword(const char* keyword) {
  double value = 0;
  int status = 0;
  // A value cfitsio cannot convert to a number gives none too, just as a missing keyword does.
  if (fits_read_key(handle_->file, TDOUBLE, keyword, &value, nullptr, &status) == 0) return value;
  fits_clear_errmsg();
  return std::nullopt;
}

std::optional<std::string> FitsFile::textKeyword(const char* keyword) {
  char value[FLEN_VALUE] = "";
  int status = 0;
  if (fits_read_key(handle_->file, TSTRING, keyword, value, nullptr, &status) == 0) return std::string(value);
  fits_clear_errmsg();
  return std::nullopt;
}

}  // namespace dft::kit
