#include "recordio/run_exit.h"

#include "recordio/console.h"
#include "recordio/run_failure.h"
#include "recordio/text_unit.h"

namespace dft {

void closeUnitsThenTerminal() {
  closeAllUnits();
  finishConsole();
}

void installExitSequence() { setExitSequence(closeUnitsThenTerminal); }

}  // namespace dft
