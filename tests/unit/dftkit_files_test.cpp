// Which file a path names, and writing a file whole: the rules that keep
// dftkit from destroying its input or leaving part of an output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dftkit/io/file_identity.h"
#include "dftkit/io/output_error.h"
#include "dftkit/io/whole_file.h"
#include "scratch_dir.h"

namespace dft::kit {
namespace {

namespace fs = std::filesystem;

class PlotFilesTest : public dft::testing::ScratchDirTest {};

TEST_F(PlotFilesTest, SameFileByIdentity) {
  writeFile("a.dat", "1 2\n");
  writeFile("b.dat", "1 2\n");
  fs::create_symlink("a.dat", "link.dat");
  fs::create_hard_link("a.dat", "hard.dat");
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
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status("new.dat").permissions(), static_cast<fs::perms>(0666 & ~mask));

  ::chmod("new.dat", 0640);
  fs::create_symlink("new.dat", "link.dat");
  writeWholeFile("link.dat", "two\n");
  EXPECT_TRUE(fs::is_symlink("link.dat"));
  EXPECT_EQ(readFile("new.dat"), "two\n");
  EXPECT_EQ(fs::status("new.dat").permissions(), static_cast<fs::perms>(0640));
  // Nothing but the files themselves is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
}

TEST_F(PlotFilesTest, WholeFileFailuresLeaveNothing) {
  try {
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

}  // namespace
}  // namespace dft::kit
