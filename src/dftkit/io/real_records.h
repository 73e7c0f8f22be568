// The spectrum and phase files, read by the dialogue's own free-form rules,
// with a failure told as file, record and reason instead of ending the run.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/series.h"
#include "dftkit/io/input_error.h"

namespace dft::kit {

class InputFile;

/// One record of the phase file.
struct PhaseLine {
  float phase = 0;
  float value = 0;
};

/// The records a file gave, and whether its last record lacked a line end.
/// `Real` is float for the files the dialogue writes, as it stores them, and
/// double for the data files the companion analyses.
template <typename Real>
struct BasicRealRecords {
  std::vector<std::vector<Real>> values;
  bool lastRecordUnended = false;  ///< read as if it had one, as the dialogue does
};
using RealRecords = BasicRealRecords<float>;
using DoubleRecords = BasicRealRecords<double>;

/// Reads `text` as a series of read statements of `valuesPerRecord` reals each,
/// as the dialogue reads its files, until only blanks and record ends are left
/// or `maxRecords` are read. A value left null keeps the previous record's value
/// (0 at first). Throws InputError naming `name`, the record and the reason.
/// "1 2\r\n3,,\r\n" with 2 values gives {1, 2} and {3, 2}.
RealRecords readRealRecords(std::string text, std::string_view name, int valuesPerRecord,
                            std::optional<std::size_t> maxRecords = std::nullopt);

/// The same in double precision, the syntax unchanged:
/// "2459000.123456789 1" gives {2459000.123456789, 1}.
DoubleRecords readDoubleRecords(std::string text, std::string_view name, int valuesPerRecord,
                                std::optional<std::size_t> maxRecords = std::nullopt);

/// What a scan of records gave.
struct RecordScan {
  std::size_t records = 0;
  bool lastRecordUnended = false;  ///< the last record read was the file's, without its line end
  bool sawCarriageReturn = false;  ///< a CR stood in the bytes read
};

/// The first `maxRecords` records (all when none) of the regular file `file`
/// from byte `start` on, read as readDoubleRecords reads a text and handed to
/// `take` one at a time, a block (1 MiB) of the file held at a time: a file of
/// any length takes the memory of what `take` keeps, and the reading stops at
/// the last record asked for. Throws as readDoubleRecords does.
RecordScan scanDoubleRecords(const InputFile& file, std::uint64_t start, std::string_view name, int valuesPerRecord,
                             std::optional<std::size_t> maxRecords,
                             const std::function<void(const std::vector<double>&)>& take);

/// The warning for a last record without line end, written to `warnings`:
/// "dftkit: warning: E.DAT, record 3 has no line end; read as if it had one".
template <typename Real>
void warnIfUnended(const BasicRealRecords<Real>& records, std::string_view name, std::ostream& warnings);
void warnIfUnended(const RecordScan& scan, std::string_view name, std::ostream& warnings);

/// The whole file (standard input for "-"), by inputBytes; throws InputError
/// when it cannot be read.
std::string fileText(const std::string& path);

/// The spectrum file's records: four reals each. Throws InputError, also for a
/// file without records and for a value no spectrum holds: "E.DAT, record 2:
/// a spectral window of 1.500000 lies outside [0, 1]", or a negative power.
std::vector<SpectrumLine> readSpectrumFile(const std::string& path, std::ostream& warnings);

/// The same records handed to `take` one at a time as they are read, checked
/// as readSpectrumFile checks them: a regular file is held a block (1 MiB) at
/// a time, so that a spectrum of any length takes the memory of what `take`
/// keeps; standard input or a pipe is read whole, up to MAX_INPUT_BYTES.
void scanSpectrumFile(const std::string& path, std::ostream& warnings,
                      const std::function<void(const SpectrumLine&)>& take);

/// The phase file's records: two reals each. Throws InputError, also for a file
/// without records.
std::vector<PhaseLine> readPhaseFile(const std::string& path, std::ostream& warnings);

}  // namespace dft::kit
