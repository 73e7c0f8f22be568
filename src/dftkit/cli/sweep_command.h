// dftkit sweep: the dialogue's answer as a command. One analysis cycle through
// the dialogue's own code, with the file names given in full.
#pragma once

#include <span>
#include <string_view>

namespace dft::kit {

/// Runs "dftkit sweep DATA --observations N --frequencies NF -o SPECTRUM
/// [--phase FILE] [--format text|csv|json]" (the arguments after "sweep") and
/// returns the exit status: 0 with the period and its error on standard
/// output, 1 when standard output was closed at the start (`outputClosed`:
/// refused before any work) or cannot take the result, 2 for a command line
/// it cannot run. A failure of the analysis ends the process as the
/// dialogue's does: its report on standard error, its status.
int runSweepCommand(std::span<const std::string_view> arguments, bool outputClosed);

/// The --help text of sweep.
std::string_view sweepUsage();

}  // namespace dft::kit
