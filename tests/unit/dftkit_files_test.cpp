// Which file a path names, and writing a file whole: the rules that keep
// dftkit from destroying its input or leaving part of an output.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "dftkit/io/file_identity.h"
#include "dftkit/io/output_error.h"
#include "dftkit/io/temporary_file.h"
#include "dftkit/io/whole_file.h"
#include "fake_files.h"
#include "scratch_dir.h"

namespace dft::kit {
namespace {

namespace fs = std::filesystem;

// Checks file identity, whole-file writing and refused targets on real files, in a scratch
// directory that relative names resolve against. A regular file is written through a temporary
// beside the target, so the tests count directory entries afterwards to find one left behind. The
// last test forks a child whose write HeldWrite stops half-way and kills it there, as only a
// process that really dies shows what a signal leaves.
class PlotFilesTest : public dft::testing::ScratchDirTest {};

TEST_F(PlotFilesTest, SameFileByIdentity) {
  writeFile("a.dat", "1 2\n");
  // The same bytes as a.dat, so a comparison of contents would wrongly call the two one file.
  writeFile("b.dat", "1 2\n");
  fs::create_symlink("a.dat", "link.dat");
  fs::create_hard_link("a.dat", "hard.dat");
  // Needed for sub/../a.dat, since the system looks up sub before it goes back out of it.
  fs::create_directory("sub");
  struct Case {
    const char *first, *second;
    bool same;
  };
  const Case cases[] = {
      {"a.dat", "a.dat", true},        {"a.dat", "./a.dat", true},   {"a.dat", "sub/../a.dat", true},
      {"a.dat", "link.dat", true},     {"a.dat", "hard.dat", true},  {"a.dat", "b.dat", false},
      {"a.dat", "none.png", false},    {"none.png", "./none.png", true},  // the same name to be
      {"none.png", "other.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameFile(c.first, c.second), c.same) << c.first << " " << c.second;
}

TEST_F(PlotFilesTest, WholeFileReplacesAndKeepsModeAndLinks) {
  writeWholeFile("new.dat", "one\n");
  EXPECT_EQ(readFile("new.dat"), "one\n");
  // The mask can only be read by setting it, so it is put back at once. With 022 the mode expected
  // below is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status("new.dat").permissions(), static_cast<fs::perms>(0666 & ~mask));

  ::chmod("new.dat", 0640);
  fs::create_symlink("new.dat", "link.dat");
  // The write has to go through the link to new.dat; renaming a temporary onto link.dat would turn
  // the link into a plain file.
  writeWholeFile("link.dat", "two\n");
  EXPECT_TRUE(fs::is_symlink("link.dat"));
  EXPECT_EQ(readFile("new.dat"), "two\n");
  EXPECT_EQ(fs::status("new.dat").permissions(), static_cast<fs::perms>(0640));
  // Nothing but the files themselves is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST_F(PlotFilesTest, WholeFileFailuresLeaveNothing) {
  try {
    // This device opens normally and fails at the write, so the error tested is that of writing
    // and not of opening.
    writeWholeFile("/dev/full", "text\n");
    ADD_FAILURE() << "/dev/full took the text";
  } catch (const OutputError& error) {
    EXPECT_STREQ(error.what(), "cannot write /dev/full: No space left on device");
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));  // written in place, never replaced
  EXPECT_THROW(writeWholeFile("no/such/dir/r.dat", "text\n"), OutputError);
  writeWholeFile("/dev/null", "text\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 0);
}

TEST_F(PlotFilesTest, LongNamesKeepTheirTemporaryWithinTheNameLimit) {
  EXPECT_EQ(temporaryPattern("d/a.png"), "d/a.png.XXXXXX");
  EXPECT_EQ(temporaryPattern("a.png"), "a.png.XXXXXX");
  // The suffix takes 7 bytes, so a name of 255 is cut to 248 to stay within 255.
  EXPECT_EQ(temporaryPattern("d/" + std::string(255, 'n')), "d/" + std::string(248, 'n') + ".XXXXXX");
  // 248 is the longest name that fits whole with its suffix and 249 the first to be cut. Each is
  // written twice, once as a new file and once over an existing one.
  for (std::size_t length : {248u, 249u, 252u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".png";
    writeWholeFile(name, "picture\n");
    EXPECT_EQ(readFile(name), "picture\n") << length;
    writeWholeFile(name, "again\n");
    EXPECT_EQ(readFile(name), "again\n") << length;
    fs::remove(name);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 0);
}

TEST_F(PlotFilesTest, TargetsThatCanNeverTakeAWholeFile) {
  writeFile("plain.png", "old");
  ::mkfifo("pipe.png", 0600);
  fs::create_directory("dir.png");
  // Binding the socket is what creates sock.png in the directory; it need not listen.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "sock.png");
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* path;
    const char* refusal;  // nullptr: taken
  };
  const Case cases[] = {
      {"plain.png", nullptr},
      {"new.png", nullptr},
      {"/dev/null", nullptr},
      {"/dev/full", nullptr},
      {"/dev/stdout", nullptr},
      {"pipe.png", "pipe.png is a FIFO; name a regular file, a device such as /dev/null, or /dev/stdout"},
      {"dir.png", "dir.png is a directory; name a regular file, a device such as /dev/null, or /dev/stdout"},
      {"sock.png", "sock.png is a socket; name a regular file, a device such as /dev/null, or /dev/stdout"},
  };
  for (const Case& c : cases) {
    // Opening a FIFO for writing waits for a reader, so the answer has to come from the file's
    // type before any such open.
    const std::optional<std::string> refusal = unwritableTarget(c.path);
    if (c.refusal) {
      EXPECT_EQ(refusal.value_or("taken"), c.refusal);
    } else {
      // The text is read only when the expectation fails, which is when there is a refusal to
      // read.
      EXPECT_FALSE(refusal) << *refusal;
    }
  }
  ::close(listener);
}

// A write that stops half-way until the process is killed, after telling the
// test on a pipe that it is there.
class HeldWrite : public dft::testing::ForwardingFileSystem {
 public:
  HeldWrite(FileSystem& real, int ready) : ForwardingFileSystem(real), ready_(ready) {}
  FileResult writeBlock(int handle, const unsigned char* bytes, std::size_t size) override {
    // Half the bytes go to the real file first, so that the temporary exists and is incomplete
    // when the signal comes.
    ForwardingFileSystem::writeBlock(handle, bytes, size / 2);
    (void)::write(ready_, "w", 1);
    // pause returns after a handled signal, so the loop is needed to keep the write from ever
    // finishing.
    for (;;) ::pause();
  }

 private:
  int ready_;
};

// In a child process: a picture written over old.png, held half-way, then
// the signal. The child must end as killed by it, leaving old.png alone.
TEST_F(PlotFilesTest, ATerminationSignalDuringAWriteLeavesTheOldFileAndNoTemporary) {
  struct Case {
    int signal;
    bool hangUpIgnored;  // started under nohup: SIGHUP is sent first and must change nothing
  };
  for (const Case c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
    writeFile("old.png", "the old picture");
    // The pipe puts the two processes in order: the parent sends no signal before the child
    // reports the held write.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      if (c.hangUpIgnored) ::signal(SIGHUP, SIG_IGN);
      // Installed after the fork, in the child's own memory, so the parent keeps its file system.
      HeldWrite held(fileSystem(), ready[1]);
      const dft::testing::InstalledFileSystem installed(held);
      // No exception may carry the child on into the test runner's copy. If the write does return,
      // the exit status of 3 fails the check for death by signal.
      try {
        writeWholeFile("old.png", std::string(100'000, 'p'));
      } catch (...) {
      }
      ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child ends early, read gives 0 instead of waiting, but only because the parent has
    // closed its own writing end.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2) << "the temporary is there";
    // Had SIGHUP ended the child, the status below would name it instead of SIGTERM.
    if (c.hangUpIgnored) {
      ::kill(child, SIGHUP);
      ::usleep(20'000);
    }
    ::kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that tidied up and then called exit would fail here; whoever waits for it must see
    // the signal itself.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "signal " << c.signal << ", status " << status;
    EXPECT_EQ(readFile("old.png"), "the old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "signal " << c.signal;
  }
}

}  // namespace
}  // namespace dft::kit
