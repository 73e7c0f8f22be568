// prewhiten's progress line: its text, and when a run shows it.
#include <gtest/gtest.h>

#include <optional>

#include "dftkit/cli/prewhiten_progress.h"

namespace dft::kit {
namespace {

TEST(PrewhitenProgressTest, TermAndTimeLeft) {
  struct Case {
    // Terms already finished; the text names the one under way, so 2 reads "term 3".
    std::size_t found;
    // Without a total there is no time left to give, so the text turns to the time so far and the
    // mean per finished term, 10 s / 2 = 5 s.
    std::optional<std::size_t> wanted;
    double elapsed;
    const char* text;
  };
  // Time left is elapsed / found * (wanted - found): 10 / 2 * 6 = 30 s. 75.4 * 2 = 150.8 s must
  // round to 2:31, not be cut to 2:30.
  const Case cases[] = {
      {2, 8, 10, "prewhiten: term 3 of 8 - 0:30 left"},
      {0, 8, 4, "prewhiten: term 1 of 8"},  // no pass done: no estimate yet
      {1, 3, 75.4, "prewhiten: term 2 of 3 - 2:31 left"},
      {2, std::nullopt, 10, "prewhiten: term 3 - 0:10 so far, 5 s a term"},
      {0, std::nullopt, 3, "prewhiten: term 1 - 0:03 so far"},
  };
  for (const Case& c : cases) EXPECT_EQ(prewhitenProgressText(c.found, c.wanted, c.elapsed), c.text);
}

TEST(PrewhitenProgressTest, MonteCarloRefitsAndTimeLeft) {
  // Unlike terms, refits are shown as the count done, with no 1 added.
  EXPECT_EQ(monteCarloProgressText(50, 200, 10), "prewhiten: Monte-Carlo refit 50 of 200 - 0:30 left");
  // 0.5 s * 999 = 499.5 s, which rounds to 500 s, 8:20.
  EXPECT_EQ(monteCarloProgressText(1, 1000, 0.5), "prewhiten: Monte-Carlo refit 1 of 1000 - 8:20 left");
  EXPECT_EQ(monteCarloProgressText(200, 200, 40), "prewhiten: Monte-Carlo refit 200 of 200 - 0:00 left");
}

TEST(PrewhitenProgressTest, SecondsBeforeItShows) {
  EXPECT_EQ(progressAfterSeconds(nullptr), PROGRESS_AFTER_SECONDS);
  // Zero is a valid delay, while negative, empty or non-numeric text falls back to the default.
  EXPECT_EQ(progressAfterSeconds("0"), 0);
  EXPECT_EQ(progressAfterSeconds("10.5"), 10.5);
  EXPECT_EQ(progressAfterSeconds("x"), PROGRESS_AFTER_SECONDS);
  EXPECT_EQ(progressAfterSeconds("-1"), PROGRESS_AFTER_SECONDS);
  EXPECT_EQ(progressAfterSeconds(""), PROGRESS_AFTER_SECONDS);
}

}  // namespace
}  // namespace dft::kit
