// dftkit batch: many series in one call, each analysed on one thread, several
// side by side, their rows written in the order of the series to one table.
#pragma once

#include <span>
#include <string_view>

namespace dft::kit {

/// Runs "dftkit batch [DATA...] [--list FILE] [--id-column NAME] [--mode
/// prewhiten|sweep] [--out FILE] [--jobs J] [--resume] [--shard K/M] ..."
/// (the arguments after "batch") and returns the exit status: 0 when every
/// series was analysed, 1 when some failed (each has its row and message),
/// the table could not be written, another batch holds it, or memory ran
/// short at one job; 2 for a command line it cannot run or a resume with
/// other options. `outputClosed`: standard output was closed at the start
/// (then a table meant for it is refused).
int runBatchCommand(std::span<const std::string_view> arguments, bool outputClosed);

/// The --help text of batch.
std::string_view batchUsage();

}  // namespace dft::kit
