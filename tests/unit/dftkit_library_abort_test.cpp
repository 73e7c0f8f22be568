// FFTW's abort() on a failed allocation of its own, inside a marked call,
// ends dftkit as a memory shortage; any other abort stays one. Each case runs
// in a child process that installs the handler, opens a whole-file write's
// temporary and aborts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "dftkit/io/library_abort_handler.h"
#include "dftkit/io/temporary_file.h"
#include "dftkit/science/library_abort.h"
#include "scratch_dir.h"

namespace dft::kit {
namespace {

namespace fs = std::filesystem;
using science::InsideAbortingLibrary;
using science::insideAbortingLibrary;

// Adds nothing to its base. The test on it expects no entry at all in the current directory
// afterwards, so it has to start in an empty one.
class LibraryAbortTest : public dft::testing::ScratchDirTest {};

// The end of the inner mark must not clear the outer one, so a plain flag reset by each destructor
// would fail here.
TEST(LibraryAbortMarkTest, MarksNestAndBelongToTheirThread) {
  EXPECT_FALSE(insideAbortingLibrary());
  {
    const InsideAbortingLibrary outer;
    {
      const InsideAbortingLibrary inner;
      EXPECT_TRUE(insideAbortingLibrary());
    }
    EXPECT_TRUE(insideAbortingLibrary()) << "the outer mark is still alive";
    // Starts as true, so the check below passes only if the thread really ran and stored false;
    // join makes the value ready to read.
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = insideAbortingLibrary(); }).join();
    EXPECT_FALSE(seenElsewhere);
  }
  EXPECT_FALSE(insideAbortingLibrary());
}

struct AbortCase {
  const char* name;
  bool markOnAbortingThread;
  // Which thread this means depends on abortOnWorker: the main thread if a worker aborts,
  // otherwise a helper thread that only sleeps.
  bool markOnOtherThread;
  bool abortOnWorker;  // the aborting thread is a worker, the main thread waits for it
  bool isShortage;
};

[[noreturn]] void abortAsTold(const AbortCase& c) {
  installLibraryAbortHandler();
  // std::abort unwinds no stack, so this object's destructor does not run and cannot be what
  // removes the file.
  const TemporaryFile temporary("out.png", "out.png");
  const auto abortHere = [&] {
    // An optional lets the mark be set by condition and still live until the abort, on whichever
    // thread runs the lambda.
    std::optional<InsideAbortingLibrary> mark;
    if (c.markOnAbortingThread) mark.emplace();
    std::abort();
  };
  std::optional<InsideAbortingLibrary> otherMark;
  if (c.abortOnWorker) {
    if (c.markOnOtherThread) otherMark.emplace();
    std::thread(abortHere).join();
  } else if (c.markOnOtherThread) {
    std::thread marked([] {
      const InsideAbortingLibrary mark;
      // pause returns after a handled signal, so the loop keeps the thread, and with it the mark,
      // from ending.
      for (;;) ::pause();
    });
    marked.detach();
    abortHere();
  } else {
    abortHere();
  }
  ::_exit(3);
}

TEST_F(LibraryAbortTest, AnAbortInsideAMarkedCallEndsAsAMemoryShortageAndLeavesNoTemporary) {
  const AbortCase cases[] = {
      {"marked, main thread", true, false, false, true},
      {"marked, worker thread", true, false, true, true},
      {"unmarked worker while the main thread is marked", false, true, true, false},
      {"unmarked main thread while a worker is marked", false, true, false, false},
      {"no mark anywhere", false, false, false, false},
  };
  for (const AbortCase& c : cases) {
    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(errors[1], STDERR_FILENO);
      ::close(errors[0]);
      ::close(errors[1]);
      abortAsTold(c);
    }
    ::close(errors[1]);
    int status = 0;
    // The parent waits before it reads, so what the child writes must fit in the pipe's buffer;
    // otherwise both would wait for each other.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string stderrText;
    char buffer[512];
    // read gives 0 once no write end is open. That needs the parent's own copy closed above, or
    // the loop would hang.
    for (ssize_t count; (count = ::read(errors[0], buffer, sizeof buffer)) > 0;) stderrText.append(buffer, count);
    ::close(errors[0]);
    const std::string shortage = "dftkit: out of memory: the process may not use as much as this input needs\n";
    if (c.isShortage) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": status " << status;
      EXPECT_EQ(stderrText, shortage) << c.name;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << c.name << ": status " << status;
      // Other text on stderr is tolerated when the abort stays an abort; only the shortage message
      // is ruled out.
      EXPECT_EQ(stderrText.find("out of memory"), std::string::npos) << c.name << ": " << stderrText;
    }
    // Holds for both kinds of ending: the temporary must be gone after a plain SIGABRT too.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 0) << c.name << ": a temporary is left";
  }
}

}  // namespace
}  // namespace dft::kit
