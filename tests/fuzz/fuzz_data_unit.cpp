// The free-form reader on a data-file unit: two reals per read, many reads,
// rewinds in between, as the sweep does.
#include <cmath>

#include "fuzz_support.h"
#include "recordio/text_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dft;
  fuzz::prepareProcess();
  const std::string& path = fuzz::inputFile(data, size);
  fuzz::untilRunEnds([&] {
    openUnit(DATA_UNIT, path);
    float time = 0, value = 0;
    const FreeTarget targets[] = {FreeTarget::real(time), FreeTarget::real(value)};
    for (int pass = 0; pass < 3; ++pass) {
      for (int read = 0; read < 200; ++read) {
        readUnit(DATA_UNIT, targets);
        // Every value the reader stores is a finite 32-bit float.
        if (!std::isfinite(time) || !std::isfinite(value)) std::abort();
      }
      rewindUnit(DATA_UNIT);
    }
    closeUnit(DATA_UNIT);
  });
  closeAllUnits();
  return 0;
}
