/*
 * Writes the shortage text straight to the descriptor, its length leaving out the literal's
 * closing NUL.
 */
#include "dftkit/io/memory_shortage.h"

#include <unistd.h>

#include "runtime/file_system.h"

namespace dft::kit {

void reportMemoryShortage() {
  static constexpr char TEXT[] = "dftkit: out of memory: the process may not use as much as this input needs\n";
  writeFully(STDERR_FILENO, TEXT, sizeof TEXT - 1);
}

}  // namespace dft::kit
