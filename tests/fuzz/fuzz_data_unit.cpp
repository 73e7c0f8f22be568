// The free-form reader on a data-file unit: two reals per read, many reads,
// rewinds in between, as the sweep does. Every pass after a rewind must read
// exactly what the first pass read.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "recordio/text_unit.h"

namespace {

constexpr int READS_PER_PASS[] = {200, 3, 200, 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dft;
  fuzz::prepareProcess();
  const std::string& path = fuzz::inputFile(data, size);
  std::vector<std::uint64_t> firstPass;
  int pass = 0;
  bool completed = false;
  fuzz::untilRunEnds([&] {
    openUnit(DATA_UNIT, path);
    float time = 0, value = 0;
    const FreeTarget targets[] = {FreeTarget::real(time), FreeTarget::real(value)};
    for (; pass < static_cast<int>(std::size(READS_PER_PASS)); ++pass) {
      // Null values keep what the targets held: start each pass alike.
      time = 0;
      value = 0;
      for (int read = 0; read < READS_PER_PASS[pass]; ++read) {
        readUnit(DATA_UNIT, targets);
        // Every value the reader stores is a finite 32-bit float.
        if (!std::isfinite(time) || !std::isfinite(value)) std::abort();
        const std::uint64_t sample = std::uint64_t{std::bit_cast<std::uint32_t>(time)} << 32 | std::bit_cast<std::uint32_t>(value);
        if (pass == 0) {
          firstPass.push_back(sample);
        } else if (sample != firstPass[static_cast<std::size_t>(read)]) {
          std::abort();
        }
      }
      rewindUnit(DATA_UNIT);
    }
    closeUnit(DATA_UNIT);
    completed = true;
  });
  // Only the first pass may meet the end of the file or a bad value.
  if (!completed && pass > 0) std::abort();
  closeAllUnits();
  return 0;
}
