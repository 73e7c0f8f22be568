// The report of a memory shortage, the one every subcommand gives.
#pragma once

namespace dft::kit {

/// Writes "dftkit: out of memory: the process may not use as much as this
/// input needs" and a line end to standard error, asking for no memory (the
/// text is a literal written by one system call), since building a text may
/// need the memory that ran out.
void reportMemoryShortage();

}  // namespace dft::kit
