// A light curve from a FITS binary table: which columns, which rows, and
// the time reference the header states.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "dftkit/io/observation_columns.h"
#include "dftkit/io/text_table.h"

namespace dft::kit {

/// The first value column found when none is named, most processed first.
inline constexpr const char* FITS_VALUE_COLUMNS[] = {"PDCSAP_FLUX", "SAP_FLUX", "FLUX"};

/// What a FITS table gave.
struct FitsRead {
  ObservationColumns columns;
  std::string table;  ///< "LIGHTCURVE (HDU 2)"
  std::string timeColumn, valueColumn, errorColumn;  ///< errorColumn empty: none
  bool errorsUnasked = false;  ///< the value column's _ERR, taken without --error
  std::size_t dropped = 0;     ///< rows with a NaN, a nonzero QUALITY or an error not above 0
  std::string timeReference;   ///< "BJD - 2457000 (TDB)"; empty when the header says nothing
  std::string valueUnit;       ///< the value column's TUNIT, "e-/s"; empty when the header says nothing
};

/// Reads the first binary table that has the time column (default TIME):
/// value the first of FITS_VALUE_COLUMNS present, errors its "_ERR" column
/// when there is one; names are matched without regard to case, numbers count
/// from 1. A row with a NaN among the columns used, a nonzero QUALITY or an
/// error not above 0 is dropped and counted; the first `observations` rows
/// kept are taken. Throws InputError naming `name`: "LC.FITS has no binary
/// table with a column TIME", "LC.FITS has no column FLUX; its columns are ...".
FitsRead readFitsSeries(std::string bytes, std::string_view name, const ColumnChoice& choice,
                        std::optional<std::size_t> observations);

}  // namespace dft::kit
