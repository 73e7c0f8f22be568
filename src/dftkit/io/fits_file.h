// A FITS file read through cfitsio, held in memory: its binary tables, their
// columns as doubles and their header keywords. The one place that speaks
// cfitsio; the rest of the program sees our types.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dft::kit {

/// One FITS file's bytes, opened for reading once checkFitsHeaders has passed
/// every header. Each failure throws InputError naming the file and the
/// reason, ours or cfitsio's: "LC.FITS is damaged: tried to move past end of file".
class FitsFile {
 public:
  /// Opens `bytes` (the whole file) as FITS; `name` names it in messages.
  FitsFile(std::string bytes, std::string name);
  ~FitsFile();
  FitsFile(const FitsFile&) = delete;
  FitsFile& operator=(const FitsFile&) = delete;

  /// Moves to the first binary table extension that has a column `column`
  /// (case ignored; empty: any column); false, and nowhere in particular,
  /// when none has. A tile-compressed table is skipped; when one was and no
  /// table has the column, throws InputError saying the file is compressed.
  bool moveToTableWith(std::string_view column);

  /// The current table's column names, in order: {"TIME", "SAP_FLUX", ...}.
  const std::vector<std::string>& columnNames() const { return columns_; }
  /// The current extension as messages name it: "LIGHTCURVE (HDU 2)".
  std::string tableLabel() const;
  long rowCount() const { return rows_; }

  /// The column numbered `index` (from 0) as doubles, a null value as NaN.
  /// Throws InputError for a column of text, of more than one value a row,
  /// or of arrays of variable length.
  std::vector<double> column(std::size_t index);

  /// A keyword of the current header: its value as a number, or as text;
  /// none when the header lacks it.
  std::optional<double> numberKeyword(const char* keyword);
  std::optional<std::string> textKeyword(const char* keyword);

 private:
  [[noreturn]] void fail(int status, std::string_view doing) const;
  void readColumnNames();
  std::optional<std::string> compressedKind();

  std::string name_;
  std::string bytes_;
  void* memory_ = nullptr;
  std::size_t memorySize_ = 0;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int hdu_ = 0;
  long rows_ = 0;
  std::vector<std::string> columns_;
};

}  // namespace dft::kit
