// batch's progress line: its text, and what it shows as the series are
// taken, on a clock the test steps.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "dftkit/cli/batch_progress.h"

namespace dft::kit {
namespace {

TEST(BatchProgressTest, SeriesFailuresAndTimeLeft) {
  struct Case {
    std::size_t done, total, failed;
    int secondsLeft;
    const char* text;
  };
  const Case cases[] = {
      {340, 1000, 2, 14, "  340/1000 series, 2 failed, 0:14 left"},
      {3, 10, 0, -1, "  3/10 series"},
      {0, 5, 0, 0, "  0/5 series, 0:00 left"},
      {9, 10, 9, 3725, "  9/10 series, 9 failed, 62:05 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(batchProgressText(c.done, c.total, c.failed, c.secondsLeft), c.text);
}

std::string drained(int fd) {
  std::string bytes;
  char block[256];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
  return bytes;
}

// On a clock of half a second a look: nothing in the first second, then the
// count, the time left from two seconds on at the pace so far, nothing once
// every series is done, and the erasure.
TEST(BatchProgressTest, ShownAfterASecondWithTheTimeLeftAfterTwoThenErased) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  {
    BatchProgress progress(fds[1], 10, 0.5);
    progress.update(1, 0);  // 0.5 s
    EXPECT_EQ(drained(fds[0]), "");
    progress.update(2, 0);  // 1 s
    EXPECT_EQ(drained(fds[0]), "\r\n  2/10 series");
    progress.update(2, 1);  // 1.5 s, a look without a series taken
    progress.update(4, 1);  // 2 s: 0.5 s a series, 6 left
    EXPECT_EQ(drained(fds[0]), "\r\x1b[K  2/10 series, 1 failed\r\x1b[K  4/10 series, 1 failed, 0:03 left");
    progress.update(10, 1);
    EXPECT_EQ(drained(fds[0]), "");
    progress.erase();
    EXPECT_EQ(drained(fds[0]), "\r\x1b[K\x1b[A\x1b[1G");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace dft::kit
