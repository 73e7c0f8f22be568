// The progress line's bytes: shown below the cursor's line, replaced in place,
// and erased back to the cursor's column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "analysis/sweep_progress.h"
#include "runtime/progress_line.h"

namespace dft {
namespace {

std::string drain(int fd) {
  std::string bytes;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

TEST(ProgressLine, ShowReplaceAndEraseWithoutTrace) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    ProgressLine line(fds[1], 14);
    line.erase();  // nothing shown: nothing written
    line.show("  5%");
    line.show(" 10%");
    EXPECT_TRUE(line.shown());
    line.erase();
    line.erase();
    EXPECT_FALSE(line.shown());
    line.show(" 20%");
  }  // the destructor erases what is shown
  ::close(fds[1]);
  EXPECT_EQ(drain(fds[0]), "\r\n  5%\r\x1b[K 10%\r\x1b[K\x1b[A\x1b[14G\r\n 20%\r\x1b[K\x1b[A\x1b[14G");
  ::close(fds[0]);
}

TEST(ProgressLine, TextHeaderExamples) {
  EXPECT_EQ(progressText(0.4271, 75), "  42% - QUEDEN 1:15");
  EXPECT_EQ(progressText(0.05, -1), "   5%");
  EXPECT_EQ(progressText(0.999, 0), "  99% - QUEDEN 0:00");  // never 100% while work is left
  EXPECT_EQ(progressText(0.5, 3725), "  50% - QUEDEN 62:05");
}

// Two records of 2^31 - 1 after ten seconds leave some 340 years: a time too
// long for an int of seconds, shown as the longest the line can show rather
// than converted past the int's range.
TEST(SweepProgress, TimeLeftBeyondAnIntIsTheLongestShown) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    SweepProgress progress(true, fds[1], 14, ProgressClock(10));  // first read ten seconds on
    progress.update(2, 2147483647);
  }
  ::close(fds[1]);
  EXPECT_EQ(drain(fds[0]), "\r\n   0% - QUEDEN 35791394:07\r\x1b[K\x1b[A\x1b[14G");
  ::close(fds[0]);
}

// On a clock that moves an eighth of a second at each reading: nothing in the
// first second, then a show at every second reading (a quarter of a second
// apart), with the time left once two seconds have passed.
TEST(SweepProgress, ShowsAfterASecondFourTimesASecondOnItsClock) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    SweepProgress progress(true, fds[1], 14, ProgressClock(0.125));
    for (int done = 1; done <= 16; ++done) progress.update(done, 80);
  }
  ::close(fds[1]);
  EXPECT_EQ(drain(fds[0]), "\r\n  10%\r\x1b[K  12%\r\x1b[K  15%\r\x1b[K  17%\r\x1b[K  20% - QUEDEN 0:08\r\x1b[K\x1b[A\x1b[14G");
  ::close(fds[0]);
}

}  // namespace
}  // namespace dft
