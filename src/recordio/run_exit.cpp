/*
 * Hands the runtime one callback that closes the units first and the console last.
 */
#include "recordio/run_exit.h"

#include "recordio/console.h"
#include "recordio/text_unit.h"
#include "runtime/run_failure.h"

namespace dft {

void closeUnitsThenTerminal() {
  closeAllUnits();
  finishConsole();
}

void installExitSequence() { setExitSequence(closeUnitsThenTerminal); }

}  // namespace dft
