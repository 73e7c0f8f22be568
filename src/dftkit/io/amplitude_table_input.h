// The amplitude table (dftkit amplitude) read back for its picture: its "#"
// heading, then frequency, amplitude and, with --window, the window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/series.h"

namespace dft::kit {

/// What an amplitude table holds: each row a line whose power is the amplitude.
struct AmplitudeTableLines {
  std::vector<SpectrumLine> lines;  ///< period 1 / f (0 at f = 0)
  bool hasWindow = false;           ///< a third column, the spectral window
};

/// Whether `text` is an amplitude table: "#" lines first, one of them naming
/// its columns "# frequency amplitude" or "# frequency amplitude window".
bool isAmplitudeTable(std::string_view text);

/// The first 4 KiB of the file at `path`, enough for isAmplitudeTable; ""
/// when it cannot be read (the reading proper then says why).
std::string fileStart(const std::string& path);

/// The rows of an amplitude table. Throws InputError naming `name` and the
/// line: "A.TXT, line 7: needs 2 numbers, frequency and amplitude", or for a
/// table without rows.
AmplitudeTableLines readAmplitudeTable(std::string_view text, std::string_view name);

}  // namespace dft::kit
