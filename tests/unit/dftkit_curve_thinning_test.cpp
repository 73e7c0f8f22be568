// A long curve thinned to its pixel columns draws the same picture: in every
// column the same span of y, and the same joins between columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "dftkit/draw/curve_thinning.h"

namespace dft::kit {
namespace {

TEST(CurveThinning, HeaderExamples) {
  const std::vector<DevicePoint> four{{0.1, 5}, {0.2, 1}, {0.3, 9}, {0.4, 4}};
  EXPECT_EQ(thinToColumns(four), four);
  const std::vector<DevicePoint> five{{0.1, 5}, {0.2, 1}, {0.3, 9}, {0.4, 4}, {0.5, 6}};
  EXPECT_EQ(thinToColumns(five), (std::vector<DevicePoint>{{0.1, 5}, {0.2, 1}, {0.3, 9}, {0.5, 6}}));
  // The highest before the lowest keeps that order.
  const std::vector<DevicePoint> falling{{0.1, 5}, {0.2, 9}, {0.3, 1}, {0.4, 4}, {0.5, 6}};
  EXPECT_EQ(thinToColumns(falling), (std::vector<DevicePoint>{{0.1, 5}, {0.2, 9}, {0.3, 1}, {0.5, 6}}));
  EXPECT_TRUE(thinToColumns({}).empty());
}

// What a line through the points covers in each column: its lowest and
// highest y, and the points where it enters and leaves the column.
struct ColumnCover {
  double low = INFINITY, high = -INFINITY;
  DevicePoint first, last;
};

std::map<long, ColumnCover> coverOf(const std::vector<DevicePoint>& points) {
  std::map<long, ColumnCover> cover;
  for (const DevicePoint& point : points) {
    const long column = static_cast<long>(std::floor(point.x));
    const bool fresh = !cover.count(column);
    ColumnCover& c = cover[column];
    if (fresh) c.first = point;
    c.last = point;
    c.low = std::min(c.low, point.y);
    c.high = std::max(c.high, point.y);
  }
  return cover;
}

// A noisy spectrum of 10^5 and 10^6 records over an 790-pixel panel, as the
// pictures draw it, with a few sharp peaks.
TEST(CurveThinning, ANoisySpectrumKeepsItsEnvelopeInEveryColumn) {
  for (std::size_t records : {100'000u, 1'000'000u}) {
    std::mt19937_64 random(records);
    std::exponential_distribution<double> noise(1.0);
    std::vector<DevicePoint> curve(records);
    for (std::size_t k = 0; k < records; ++k) {
      const double x = 86 + 790.0 * static_cast<double>(k) / static_cast<double>(records - 1);
      const double peak = k % 77'777 == 0 ? 200 : 0;
      curve[k] = {x, 380 - 20 * noise(random) - peak};
    }
    const std::vector<DevicePoint> thinned = thinToColumns(curve);
    EXPECT_LE(thinned.size(), 4 * 791u) << records;
    EXPECT_EQ(thinned.front(), curve.front());
    EXPECT_EQ(thinned.back(), curve.back());
    EXPECT_TRUE(std::is_sorted(thinned.begin(), thinned.end(),
                               [](const DevicePoint& a, const DevicePoint& b) { return a.x < b.x; }));
    const std::map<long, ColumnCover> full = coverOf(curve), thin = coverOf(thinned);
    ASSERT_EQ(full.size(), thin.size());
    for (const auto& [column, cover] : full) {
      const ColumnCover& kept = thin.at(column);
      EXPECT_EQ(kept.low, cover.low) << column;
      EXPECT_EQ(kept.high, cover.high) << column;
      EXPECT_EQ(kept.first, cover.first) << column;
      EXPECT_EQ(kept.last, cover.last) << column;
    }
  }
}

}  // namespace
}  // namespace dft::kit
