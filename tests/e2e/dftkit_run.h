// dftkit run from a test's scratch folder, as a user runs it there.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

/// Runs the dftkit under test with `arguments` in `directory`, in the C
/// locale, standard input `input` (default /dev/null), through pipes.
inline RunResult dftkit(const ScratchDir& directory, std::vector<std::string> arguments,
                        const Stdin& input = Stdin::devNull()) {
  return runPiped(Command{DFTKIT_PROGRAM, std::move(arguments), directory.path(), {"LC_ALL=C"}}, input);
}

}  // namespace e2e
