// The free-form reader on a data-file unit: two reals per read, many reads,
// rewinds in between, as the sweep does. A first run reads with the unit's
// read statement (readFreeForm alone) until the run ends, which tells how
// many reads succeed. Then passes alternate between that statement and the
// sweep's UnitReader (records inline where it can): every pass must read
// exactly what the first run read, and one more read must end the run.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "recordio/unit_reader.h"

namespace {

constexpr int READS_PER_PASS[] = {200, 3, 200, 1};

std::uint64_t sampleBits(float time, float value) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(time)} << 32 | std::bit_cast<std::uint32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dft;
  const std::string& path = fuzz::inputFile(data, size);
  float time = 0, value = 0;
  const FreeTarget targets[] = {FreeTarget::real(time), FreeTarget::real(value)};

  // 1. Every read that succeeds, by the unit's read statement.
  std::vector<std::uint64_t> samples;
  fuzz::untilRunEnds([&] {
    openUnit(DATA_UNIT, path);
    while (true) {
      readUnit(DATA_UNIT, targets);
      // Every value the reader stores is a finite 32-bit float.
      if (!std::isfinite(time) || !std::isfinite(value)) std::abort();
      samples.push_back(sampleBits(time, value));
    }
  });
  const int readable = static_cast<int>(samples.size());

  // 2. Passes over the readable records by both paths, rewound in between;
  //    null values keep what the targets held, so each pass starts alike.
  bool completed = false;
  fuzz::untilRunEnds([&] {
    openUnit(DATA_UNIT, path);
    const UnitReader reader(DATA_UNIT);
    for (int pass = 0; pass < static_cast<int>(std::size(READS_PER_PASS)); ++pass) {
      time = 0;
      value = 0;
      for (int read = 0; read < std::min(READS_PER_PASS[pass], readable); ++read) {
        if (pass % 2 == 0) {
          readUnit(DATA_UNIT, targets);
        } else {
          reader.read(targets);
        }
        if (sampleBits(time, value) != samples[static_cast<std::size_t>(read)]) std::abort();
      }
      rewindUnit(DATA_UNIT);
    }
    closeUnit(DATA_UNIT);
    completed = true;
  });
  if (!completed) std::abort();

  // 3. The sweep's path meets the same end after the same reads.
  int sweepReads = 0;
  fuzz::untilRunEnds([&] {
    openUnit(DATA_UNIT, path);
    const UnitReader reader(DATA_UNIT);
    time = 0;
    value = 0;
    for (; sweepReads <= readable; ++sweepReads) reader.read(targets);
  });
  if (sweepReads != readable) std::abort();
  closeAllUnits();
  return 0;
}
