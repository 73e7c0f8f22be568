// dftplot run as a program: each subcommand on real files, the format of the
// pictures it writes, and its refusals on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Checks dftplot from outside with a process runner of its own. Each test gets a temporary
// directory holding a constructed spectrum and constructed phases; runProgram starts a program
// there with its three standard streams tied to files, waits for it, and returns the exit status
// and both outputs as text. The tests then compare these with exact lines or fragments and inspect
// the pictures by signature and size. Status 0 means success, 1 a file that failed, 2 a refused
// command line. The last test first runs the period dialogue, whose output files become dftplot's
// input.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, including the CR of each record. A file that cannot be opened
// yields an empty string, so callers that care about existence check it separately.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before a program started next reads it. An existing file is replaced.
void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The status stays at -1 if the program could not be started, a value no exit status can take.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `program` in `directory` with `input` on standard input; the outputs
// go through files, so nothing can block.
Outcome runProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory,
                   const std::string& input = "") {
  // The three files lie in the directory under test and are overwritten by each run there. Their
  // names begin with a dot, apart from those the tests use.
  const fs::path in = directory / ".stdin", out = directory / ".stdout", err = directory / ".stderr";
  writeAll(in, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they were added. The opens come before the
  // change of directory, so the stream paths are resolved from the parent's directory and
  // `program` from the new one.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // The vector holds pointers into `program` and `arguments`, which must stay alive and unchanged
  // until the spawn. The casts only satisfy the interface, which takes char* but does not modify
  // the strings.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // A null pointer has to end the list, as the spawned program finds the end of its arguments by
  // it.
  argv.push_back(nullptr);
  Outcome outcome;
  pid_t child = 0;
  // posix_spawn does not search PATH, so `program` must be a path. It returns 0 on success and an
  // error number otherwise; the child inherits the test's environment.
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A death by signal is mapped to 128 plus its number, as shells do: signal 11 becomes 139,
    // which no expected status equals.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Read only after waitpid, when the child has ended and its output is complete.
  outcome.out = readAll(out);
  outcome.err = readAll(err);
  return outcome;
}

Outcome dftplot(const std::vector<std::string>& arguments, const fs::path& directory) {
  return runProgram(DFTPLOT_PROGRAM, arguments, directory);
}

// A spectrum of 400 frequencies from 0.01 to 0.808 cycles per day with a peak
// at 0.1 (period 10 days) and a weaker one at 0.4, in the dialogue's layout.
std::string constructedSpectrum() {
  // The grid hits both centres, i = 45 for 0.1 and i = 195 for 0.4, with powers of 0.051 and
  // 0.021. The expected peak table rows rest on these constants.
  std::string text;
  for (int i = 0; i < 400; ++i) {
    const double frequency = 0.01 + 0.002 * i;
    const double power = 0.001 + 0.05 * std::exp(-std::pow((frequency - 0.1) / 0.004, 2)) +
                         0.02 * std::exp(-std::pow((frequency - 0.4) / 0.004, 2));
    const double window = 0.01 + 0.04 * std::exp(-frequency * 40);
    char record[80];
    std::snprintf(record, sizeof record, "%16.6E%16.6f%16.6E%16.6E\r\n", frequency, 1 / frequency, power, window);
    text += record;
  }
  return text;
}

// 120 observations of a sine over phases -0.9 to 0.9.
std::string constructedPhases() {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    // The ends are reached exactly: i = 0 gives -0.9 and i = 119 gives 0.9.
    const double phase = -0.9 + 1.8 * i / 119.0;
    char record[48];
    std::snprintf(record, sizeof record, "%16.6E%16.6f\r\n", phase, 12.3 + 0.4 * std::sin(2 * M_PI * phase));
    text += record;
  }
  return text;
}

class DftplotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dftplot-e2e-XXXXXX";
    // mkdtemp replaces the X's inside the array, which is why the pattern is a writable local and
    // not a literal. The path object copies the result, so it outlives the array.
    directory_ = ::mkdtemp(pattern);
    writeAll(directory_ / "E.DAT", constructedSpectrum());
    writeAll(directory_ / "F.DAT", constructedPhases());
  }
  // GoogleTest also calls this after a failed assertion in the test body, so the directory is
  // removed then too.
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

struct PictureFormat {
  const char* extension;
  std::string signature;
  std::uintmax_t smallest, largest;
};

// The positions are used directly, [0] for PNG and [1] for SVG, so new formats belong at the end.
const PictureFormat FORMATS[] = {
    {".png", std::string("\x89PNG\r\n\x1a\n", 8), 8'000, 400'000},
    {".svg", "<?xml", 5'000, 1'000'000},
    {".pdf", "%PDF-", 3'000, 1'000'000},
};

// A missing file ends only this helper; the calling test goes on.
void expectPicture(const fs::path& path, const PictureFormat& format) {
  ASSERT_TRUE(fs::exists(path)) << path;
  const std::string bytes = readAll(path);
  EXPECT_EQ(bytes.substr(0, format.signature.size()), format.signature) << path;
  if (format.signature == "<?xml") {
    EXPECT_NE(bytes.find("<svg"), std::string::npos) << path;
  }
  EXPECT_GE(bytes.size(), format.smallest) << path;
  EXPECT_LE(bytes.size(), format.largest) << path;
}

TEST_F(DftplotTest, SpectrumPictureInEveryFormat) {
  for (const PictureFormat& format : FORMATS) {
    const std::string name = std::string("spectrum") + format.extension;
    // The child runs in the directory, so the relative name resolves there, while the test itself
    // must put directory_ in front.
    const Outcome outcome = dftplot({"spectrum", "E.DAT", "-o", name}, directory_);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    expectPicture(directory_ / name, format);
  }
}

TEST_F(DftplotTest, PhasePictureInEveryFormat) {
  for (const PictureFormat& format : FORMATS) {
    const std::string name = std::string("phase") + format.extension;
    const Outcome outcome = dftplot({"phase", "F.DAT", "--period", "11.21", "--invert-y", "-o", name}, directory_);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    expectPicture(directory_ / name, format);
  }
}

TEST_F(DftplotTest, DefaultPictureNameIsBesideTheInput) {
  fs::create_directory(directory_ / "run");
  fs::copy_file(directory_ / "E.DAT", directory_ / "run" / "E.DAT");
  const Outcome outcome = dftplot({"spectrum", "run/E.DAT"}, directory_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // The picture is expected beside the input in run/, with .DAT replaced by .png, and not in the
  // working directory.
  expectPicture(directory_ / "run" / "E.png", FORMATS[0]);
}

TEST_F(DftplotTest, PeakTableListsTheStrongestFirst) {
  const Outcome outcome = dftplot({"peaks", "E.DAT", "--top", "2"}, directory_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  std::istringstream lines(outcome.out);
  std::string heading, titles, first, second, rest;
  std::getline(lines, heading);
  std::getline(lines, titles);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(heading, "E.DAT: 400 records, frequency step 0.002 c/d; the 2 strongest of 2 local maxima");
  EXPECT_NE(titles.find("frequency (c/d)"), std::string::npos);
  // Period 10 with step 0.002: raw error 0.2, so 10.0 and 0.2 as the dialogue rounds them.
  EXPECT_EQ(first, "   1    1.000000E-01       10.000000    5.100000E-02    1.073263E-02       10.000     .200");
  EXPECT_EQ(second.substr(0, 20), "   2    4.000000E-01");
  EXPECT_FALSE(std::getline(lines, rest)) << rest;
}

TEST_F(DftplotTest, Refusals) {
  writeAll(directory_ / "BAD.DAT", "0.01 100 0.1 0.01\r\n0.02 50 0.2 0.01\r\n0.03 33.3 0..2 0.01\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // Each message is a fragment searched for in standard error. The one for no/such/dir stops
  // before the system's reason, which is left open.
  const Case cases[] = {
      {{}, 2, "dftplot: a subcommand is needed: spectrum, phase or peaks\nTry 'dftplot --help'.\n"},
      {{"draw", "E.DAT"}, 2, "dftplot: unknown subcommand 'draw'"},
      {{"spectrum", "E.DAT", "-o", "e.gif"}, 2, "Try 'dftplot spectrum --help'.\n"},
      {{"phase", "F.DAT", "--period"}, 2, "dftplot: --period needs a value\n"},
      {{"peaks", "--top", "many", "E.DAT"}, 2, "--top needs a whole number"},
      {{"spectrum", "NONE.DAT"}, 1, "dftplot: cannot open NONE.DAT: No such file or directory\n"},
      {{"peaks", "BAD.DAT"}, 1, "dftplot: BAD.DAT, record 3: invalid real in \"0.03 33.3 0..2 0.01\"\n"},
      {{"phase", "F.DAT", "-o", "no/such/dir/p.svg"}, 1, "dftplot: cannot write no/such/dir/p.svg: "},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += argument + ' ';
    const Outcome outcome = dftplot(c.arguments, directory_);
    EXPECT_EQ(outcome.status, c.status) << joined << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << joined << "said: " << outcome.err;
    // A refusal may put nothing on standard output, even when earlier records of the file were
    // valid, as in BAD.DAT.
    EXPECT_EQ(outcome.out, "") << joined;
  }
}

TEST_F(DftplotTest, HelpOnEverySubcommand) {
  for (const char* subcommand : {"spectrum", "phase", "peaks"}) {
    const Outcome outcome = dftplot({subcommand, "--help"}, directory_);
    EXPECT_EQ(outcome.status, 0);
    // Position 0 makes rfind a test of how the text begins, so the usage line must come first.
    EXPECT_EQ(outcome.out.rfind(std::string("Usage: dftplot ") + subcommand, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.err, "");
  }
  EXPECT_EQ(dftplot({"--help"}, directory_).status, 0);
}

// The example data set through the dialogue, then every subcommand on the
// files it wrote.
TEST_F(DftplotTest, ExampleDataSetThroughTheDialogue) {
  fs::copy_file(fs::path(DFTPERIOD_EXAMPLES) / "ESTEL.DAT", directory_ / "ESTEL.DAT");
  const Outcome dialogue = runProgram(DFTPERIOD_PROGRAM, {}, directory_,
                                      "ESTEL.DAT\n200\nESPECTRE.DAT\n500\nS\nFASE.DAT\nN\n");
  // Stops the test here if the dialogue failed, since its two files are the input of all that
  // follows.
  ASSERT_EQ(dialogue.status, 0) << dialogue.err;

  const Outcome peaks = dftplot({"peaks", "ESPECTRE.DAT"}, directory_);
  EXPECT_EQ(peaks.status, 0) << peaks.err;
  std::istringstream lines(peaks.out);
  std::string heading, titles, first;
  std::getline(lines, heading);
  std::getline(lines, titles);
  std::getline(lines, first);
  EXPECT_EQ(heading.rfind("ESPECTRE.DAT: 500 records", 0), 0u) << heading;
  // The error is printed without a leading zero, so the spaces before .250 are part of the
  // expected layout.
  EXPECT_NE(first.find("      11.210     .250"), std::string::npos) << peaks.out;
  // The dialogue reports the same period and error.
  EXPECT_NE(dialogue.out.find("11.210"), std::string::npos) << dialogue.out;
  EXPECT_NE(dialogue.out.find(".250"), std::string::npos) << dialogue.out;

  EXPECT_EQ(dftplot({"spectrum", "ESPECTRE.DAT", "-o", "s.png"}, directory_).status, 0);
  expectPicture(directory_ / "s.png", FORMATS[0]);
  EXPECT_EQ(dftplot({"phase", "FASE.DAT", "--period", "11.21", "--invert-y", "-o", "p.svg"}, directory_).status, 0);
  expectPicture(directory_ / "p.svg", FORMATS[1]);
}

}  // namespace
