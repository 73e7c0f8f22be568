/*
 * Turns the bytes of a FITS file into the times, values and optional errors of a light curve,
 * along with the labels that describe them. readFitsSeries first moves to a table, then resolves
 * the column choices to zero-based indexes, reads the descriptive header keywords, and at last
 * loads whole columns and filters them row by row. The helpers share the FitsFile, and its current
 * table decides what they find, so the move has to come before any lookup.
 */
#include "dftkit/io/fits_series.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "dftkit/io/fits_file.h"
#include "dftkit/io/number_text.h"
#include "dftkit/io/checked_number.h"
#include "dftkit/io/input_error.h"
#include "dftkit/io/value_unit.h"

namespace dft::kit {
namespace {

constexpr const char* DEFAULT_TIME = "TIME";
constexpr const char* QUALITY = "QUALITY";

std::string upper(std::string_view text) {
  std::string result(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Where two names differ only in case, the first in table order wins.
std::optional<std::size_t> findColumn(const FitsFile& file, std::string_view name) {
  const std::vector<std::string>& names = file.columnNames();
  const auto found =
      std::find_if(names.begin(), names.end(), [&](const std::string& column) { return upper(column) == upper(name); });
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

std::string columnList(const FitsFile& file) {
  std::string list;
  for (const std::string& name : file.columnNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// The column `asked` names, by number from 1 or by name.
std::size_t namedColumn(const FitsFile& file, const std::string& asked, std::string_view name) {
  std::optional<std::uint64_t> number;
  try {
    number = columnNumber(asked);
  } catch (const NumberTextError& error) {
    throw InputError(std::string(name) + ": " + error.what() + "; its columns are " + columnList(file));
  }
  if (number) {
    // The user counts from 1 and the code from 0, so "3" gives index 2. A number past the last
    // column falls through to the refusal below and is not tried as a name.
    if (*number <= file.columnNames().size()) return *number - 1;
  } else if (const std::optional<std::size_t> found = findColumn(file, asked)) {
    return *found;
  }
  throw InputError(std::string(name) + " has no column " + asked + "; its columns are " + columnList(file));
}

std::size_t valueColumn(const FitsFile& file, const ColumnChoice& choice, std::string_view name) {
  if (!choice.value.empty()) return namedColumn(file, choice.value, name);
  for (const char* candidate : FITS_VALUE_COLUMNS) {
    if (const std::optional<std::size_t> found = findColumn(file, candidate)) return *found;
  }
  throw InputError(std::string(name) + " has none of the columns PDCSAP_FLUX, SAP_FLUX, FLUX; name one with --value (" +
                   columnList(file) + ")");
}

// "BJD - 2457000 (TDB)": the reference the TIME column is counted from.
std::string timeReference(FitsFile& file) {
  const std::optional<double> whole = file.numberKeyword("BJDREFI");
  const std::optional<double> fraction = file.numberKeyword("BJDREFF");
  const std::optional<std::string> system = file.textKeyword("TIMESYS");
  std::string reference;
  if (whole || fraction) {
    // A missing part counts as 0. Ten significant digits are kept: 2454833 and 0.5 give "BJD -
    // 2454833.5".
    reference = printfText("BJD - %.10g", whole.value_or(0) + fraction.value_or(0));
  }
  if (system) reference += (reference.empty() ? "" : " ") + std::string("(") + *system + ")";
  return reference;
}

bool usable(double time, double value, double error, double quality) {
  return !std::isnan(time) && !std::isnan(value) && !std::isnan(error) && error > 0 && quality == 0;
}

}  // namespace

FitsRead readFitsSeries(std::string bytes, std::string_view name, const ColumnChoice& choice,
                        std::optional<std::size_t> observations) {
  FitsFile file(std::move(bytes), std::string(name));
  const std::string timeName = choice.time.empty() ? DEFAULT_TIME : choice.time;
  // A number cannot be searched for as a name, so an empty name is passed and namedColumn resolves
  // the number in the table moved to.
  if (!file.moveToTableWith(isDecimalDigits(timeName) ? "" : timeName)) {
    throw InputError(std::string(name) + " has no binary table with a column " + timeName);
  }
  FitsRead read;
  read.table = file.tableLabel();
  const std::size_t time = namedColumn(file, timeName, name);
  const std::size_t value = valueColumn(file, choice, name);
  std::optional<std::size_t> error;
  if (!choice.noWeights) {
    // A value column FLUX looks for FLUX_ERR, and finding none just leaves the series without
    // errors. A column asked for by name or number must exist, or namedColumn throws.
    error = choice.error.empty() ? findColumn(file, file.columnNames()[value] + "_ERR")
                                 : std::optional(namedColumn(file, choice.error, name));
    read.errorsUnasked = choice.error.empty() && error;
  }
  read.timeColumn = file.columnNames()[time];
  read.valueColumn = file.columnNames()[value];
  // TUNIT keywords count from 1: the column at index 3 has its unit in TUNIT4.
  read.valueUnit = trimmedUnit(file.textKeyword(("TUNIT" + std::to_string(value + 1)).c_str()).value_or(""));
  if (error) read.errorColumn = file.columnNames()[*error];
  read.timeReference = timeReference(file);

  const std::vector<double> times = file.column(time);
  const std::vector<double> values = file.column(value);
  const std::vector<double> errors = error ? file.column(*error) : std::vector<double>(times.size(), 1.0);
  const std::optional<std::size_t> qualityColumn = findColumn(file, QUALITY);
  const std::vector<double> quality = qualityColumn ? file.column(*qualityColumn) : std::vector<double>(times.size(), 0.0);
  for (std::size_t row = 0; row < times.size(); ++row) {
    // Tested before the row is judged, so rows after the last one kept are not counted as dropped.
    // With a limit of 2 and rows good, bad, good, bad, the loop stops at the fourth row with one
    // dropped.
    if (observations && read.columns.times.size() == *observations) break;
    // A NaN quality counts as 0, so it does not drop the row.
    if (!usable(times[row], values[row], errors[row], std::isnan(quality[row]) ? 0 : quality[row])) {
      ++read.dropped;
      continue;
    }
    read.columns.times.push_back(times[row]);
    read.columns.values.push_back(values[row]);
    if (error) read.columns.errors.push_back(errors[row]);
  }
  return read;
}

}  // namespace dft::kit
