// The progress lines' clock: the setting that steps it, and a stepped clock's readings.
#include <gtest/gtest.h>

#include <optional>

#include "runtime/progress_clock.h"

namespace dft {
namespace {

TEST(ProgressClock, TheClockStepSetting) {
  struct Case {
    const char* setting;
    std::optional<double> step;
  };
  const Case cases[] = {{nullptr, std::nullopt}, {"0.5", 0.5}, {"2", 2.0}, {"0", std::nullopt}, {"-1", std::nullopt},
                        {"x", std::nullopt}, {"1s", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt}, {"1e300", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(progressClockStep(c.setting), c.step) << (c.setting ? c.setting : "none");
}

TEST(ProgressClock, AStepClockMovesByItsStepAtEachReading) {
  ProgressClock clock(0.25);
  EXPECT_EQ(clock.seconds(), 0.25);
  EXPECT_EQ(clock.seconds(), 0.5);
  EXPECT_EQ(clock.seconds(), 0.75);
}

}  // namespace
}  // namespace dft
