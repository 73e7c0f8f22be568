#include "recordio/interruption.h"

namespace dft {

void pollInterruption() {}

}  // namespace dft
