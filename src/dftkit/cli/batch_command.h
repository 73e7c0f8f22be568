// dftkit batch: many series in one call, each analysed on one thread, several
// side by side, their rows written in the order of the series to one table.
#pragma once

#include <span>
#include <string_view>

namespace dft::kit {

/// Runs "dftkit batch [DATA...] [--list FILE] [--id-column NAME] [--mode
/// prewhiten|sweep] [--out FILE] [--jobs J] [--resume] [--shard K/M] ..."
/// (the arguments after "batch") and returns the exit status: 0 when every
/// series was analysed, 1 when some failed (each has its row and message) or
/// the table could not be written, 2 for a command line it cannot run.
int runBatchCommand(std::span<const std::string_view> arguments);

/// The --help text of batch.
std::string_view batchUsage();

}  // namespace dft::kit
