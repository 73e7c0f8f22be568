// The sweep's progress line on a real terminal emulator (tmux): a sweep in
// blocks shows it below "TREBALLANT...", and once the run is over the
// rendered screen, scrolled-off lines included, is exactly that of a sweep on
// one thread, and of one pass per frequency, which shows none. On a pipe the
// line never appears (the byte comparisons of the other suites hold with any
// thread count). The line's clock is stepped by the sweep's own looks at it,
// so what shows never depends on how fast the machine is.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A tmux server of one run's own, on a socket named for this process and the
// run, removed at the end. Each run needs its own socket: a server told to
// end can still be closing when the next run starts one, and a session asked
// of that server dies with it, so the run would never end.
class TmuxServer {
 public:
  explicit TmuxServer(const std::string& run) : socket_("dftsweep-" + std::to_string(::getpid()) + "-" + run) {}
  // tmux leaves its socket file when the server ends: removed here, so that
  // runs leave nothing in the system's temporary folder.
  ~TmuxServer() {
    std::string socketPath = run("display-message -p '#{socket_path}'");
    run("kill-server");
    while (!socketPath.empty() && socketPath.back() == '\n') socketPath.pop_back();
    if (!socketPath.empty() && socketPath.front() == '/') ::unlink(socketPath.c_str());
  }

  std::string run(const std::string& arguments) const { return runWithStatus(arguments).output; }

  /// The shell command that runs tmux on this server with `arguments`.
  std::string command(const std::string& arguments) const { return "tmux -L " + socket_ + " -f /dev/null " + arguments; }

  struct Outcome {
    int status = -1;
    std::string output;
  };
  Outcome runWithStatus(const std::string& arguments) const {
    const std::string shellCommand = command(arguments) + " 2>&1";
    Outcome outcome;
    if (std::FILE* pipe = ::popen(shellCommand.c_str(), "r")) {
      char buffer[4096];
      std::size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, got);
      outcome.status = ::pclose(pipe);
    }
    return outcome;
  }

 private:
  std::string socket_;
};

struct ScreenRun {
  bool started = false;  // tmux took the session
  std::string startReport;  // what tmux said when it did not
  bool ended = false;
  std::string lostReport;  // what tmux said when the session was gone before the run ended
  std::string written;  // every byte the pane received, in order
  std::string screen;  // history and visible lines, as rendered
};

// Whether the progress line was ever written: a share after the announcement.
bool showedProgress(const ScreenRun& run) {
  const std::size_t working = run.written.find("TREBALLANT...");
  return working != std::string::npos && run.written.find('%', working) != std::string::npos;
}

// A prompt to wait for on the screen, and the answer to type then.
struct Typed {
  const char* prompt;
  const char* answer;
};

// The dialogue's answers for 3000 observations and `frequencies` trial frequencies.
std::vector<Typed> answersFor(const char* frequencies) {
  return {{"DADES (amb extensio)?", "D.DAT"}, {"NUMERO DE DADES?", "3000"}, {"SORTIDA (amb extensio)?", "S.DAT"},
          {"ESTUDIAR:", frequencies},         {"FASE (S/N)?", "N"},         {"ALTRE ARXIU (S/N)?", "N"}};
}

// The setting as a socket name may hold it: "DFTPERIOD_THREADS=2" gives "DFTPERIOD_THREADS-2".
std::string socketLabel(const std::string& setting) {
  std::string label = setting;
  for (char& c : label) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '-';
  }
  return label;
}

// What a run that never ended shows, for the failure's message.
std::string whyNotEnded(const ScreenRun& run) {
  if (!run.started) return "tmux refused the session: " + run.startReport;
  if (!run.lostReport.empty()) return "the session was gone before the run ended: " + run.lostReport;
  return "the run had not ended; its screen:\n" + run.screen;
}

// A guard against a hang, not a measure: a sweep here takes a fraction of a
// second, under AddressSanitizer on a loaded machine of two cores seconds.
constexpr std::chrono::minutes LONG_SWEEP_LIMIT{10};

// How often the screen is looked at while the test waits for a prompt or
// the run's end: only how soon the test sees them, never what it sees.
constexpr std::chrono::milliseconds LOOK_AGAIN{20};

// The progress line's clock moves half a second each time the sweep looks at
// it, so that the line shows from the second look on, however fast the
// machine: every sweep here looks many times.
const std::string STEPPED_CLOCK = "DFTPERIOD_PROGRESS_CLOCK_STEP=0.5";

// The pane's title once the program has ended, set by the shell after it
// with an escape sequence that draws nothing. tmux takes the pane's bytes in
// order, so once it shows the title it has taken every byte the program
// wrote: the screen is then final, however slowly the machine runs.
const std::string ENDED_TITLE = "dftperiod-run-ended";

// The channel the pane's shell waits on before it starts the program, so
// that the copy of the pane's bytes is in place before the first of them.
const std::string START_CHANNEL = "dftperiod-start";

// Runs the program in an 80 x 8 pane, so that "TREBALLANT..." stands on the
// last row and the progress line scrolls the screen. The answers are typed
// on the terminal, each once its prompt shows (`typed`), or come from a file
// (standard input a file, standard output the terminal). Every byte the pane
// receives is copied to a file of the run's own in `dir`, so that a line shown
// and erased between two looks at the screen is still seen.
ScreenRun runOnScreen(const e2e::ScratchDir& dir, const std::vector<Typed>& answers, const std::string& setting, bool typed) {
  const std::string label = socketLabel(setting);
  TmuxServer tmux(label);
  const std::string writtenPath = dir.pathOf("PANE-" + label + ".BIN");
  const std::string script = tmux.command("wait-for " + START_CHANNEL) + "; cd " + shellQuoted(dir.path()) + " && " + setting +
                             " " + STEPPED_CLOCK + " LC_ALL=C " + shellQuoted(e2e::programPath()) + (typed ? "" : " <ANSWERS.TXT") +
                             "; printf '\\033]2;%s\\033\\\\' " + ENDED_TITLE + "; sleep 300";
  ScreenRun result;
  const TmuxServer::Outcome started = tmux.runWithStatus("new-session -d -x 80 -y 8 -s sweep " + shellQuoted(script));
  result.started = started.status == 0 &&
                   tmux.runWithStatus("pipe-pane -t sweep " + shellQuoted("exec cat >" + shellQuoted(writtenPath))).status == 0 &&
                   tmux.runWithStatus("wait-for -S " + START_CHANNEL).status == 0;
  result.startReport = started.output;
  if (!result.started) return result;
  // Whether the run has ended; a session gone before it did is told at once
  // rather than waited for until the limit.
  const auto ended = [&] {
    const TmuxServer::Outcome title = tmux.runWithStatus("display-message -p -t sweep '#{pane_title}'");
    if (title.status != 0) result.lostReport = "status " + std::to_string(title.status) + ": " + title.output;
    return title.output == ENDED_TITLE + "\n";
  };
  std::size_t nextAnswer = typed ? 0 : answers.size();
  const Clock::time_point limit = Clock::now() + LONG_SWEEP_LIMIT;
  while (!ended() && result.lostReport.empty() && Clock::now() < limit) {
    if (nextAnswer < answers.size() &&
        tmux.run("capture-pane -p -S - -t sweep").find(answers[nextAnswer].prompt) != std::string::npos) {
      tmux.run(std::string("send-keys -t sweep -l ") + answers[nextAnswer].answer);
      tmux.run("send-keys -t sweep Enter");
      ++nextAnswer;
      continue;
    }
    std::this_thread::sleep_for(LOOK_AGAIN);
  }
  result.ended = ended();
  result.screen = tmux.run("capture-pane -p -S - -E - -t sweep");
  // The copy reaches the file through a pipe of its own: it is whole once the
  // title's sequence, the pane's last bytes, is in it.
  while (result.ended && result.written.find(ENDED_TITLE) == std::string::npos && Clock::now() < limit) {
    result.written = dir.readFile("PANE-" + label + ".BIN");
    if (result.written.find(ENDED_TITLE) == std::string::npos) std::this_thread::sleep_for(LOOK_AGAIN);
  }
  return result;
}

// 3000 observations, and the answers in ANSWERS.TXT.
void writeSweep(const e2e::ScratchDir& dir, const std::vector<Typed>& answers) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> day(0, 100);
  std::normal_distribution<double> value(10, 1);
  std::vector<double> times(3000);
  for (double& t : times) t = day(generator);
  std::sort(times.begin(), times.end());
  std::string data;
  for (double t : times) data += std::to_string(t) + " " + std::to_string(value(generator)) + "\r\n";
  dir.writeFile("D.DAT", data);
  std::string text;
  for (const Typed& a : answers) text += std::string(a.answer) + "\n";
  dir.writeFile("ANSWERS.TXT", text);
}

// 20000 frequencies: the blocks' records go to the file in several runs, and
// the sweep looks at the progress line's clock after each of them.
const std::vector<Typed> LONG_BLOCKS = answersFor("20000");
// 2000 frequencies by one pass each, with the same stepped clock.
const std::vector<Typed> LONG_ONE_PASS = answersFor("2000");

class SweepProgress : public testing::TestWithParam<bool> {};

TEST_P(SweepProgress, ShownOnTheTerminalAndErasedWithoutTrace) {
  const bool typed = GetParam();
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::ScratchDir dir;
  writeSweep(dir, LONG_BLOCKS);
  const ScreenRun threaded = runOnScreen(dir, LONG_BLOCKS, "DFTPERIOD_THREADS=2", typed);
  ASSERT_TRUE(threaded.ended) << whyNotEnded(threaded);
  const std::string threadedSpectrum = dir.readFile("S.DAT");
  const ScreenRun mainThread = runOnScreen(dir, LONG_BLOCKS, "DFTPERIOD_THREADS=1", typed);
  ASSERT_TRUE(mainThread.ended) << whyNotEnded(mainThread);
  EXPECT_TRUE(showedProgress(threaded)) << e2e::visible(threaded.written.substr(0, 4000));
  EXPECT_NE(threaded.screen.find("TREBALLANT..."), std::string::npos);
  EXPECT_NE(threaded.screen.find("Stop - Program terminated."), std::string::npos);
  EXPECT_BYTES_EQ(mainThread.screen, threaded.screen);
  EXPECT_EQ(threadedSpectrum, dir.readFile("S.DAT"));
}

// One pass per frequency shows no progress, however long it takes, and
// leaves the screen the blocks leave.
TEST_P(SweepProgress, NotShownByOnePassPerFrequency) {
  const bool typed = GetParam();
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  e2e::ScratchDir dir;
  writeSweep(dir, LONG_ONE_PASS);
  const ScreenRun onePass = runOnScreen(dir, LONG_ONE_PASS, "DFTPERIOD_ONE_PASS=1", typed);
  ASSERT_TRUE(onePass.ended) << whyNotEnded(onePass);
  const std::string onePassSpectrum = dir.readFile("S.DAT");
  const ScreenRun threaded = runOnScreen(dir, LONG_ONE_PASS, "DFTPERIOD_THREADS=2", typed);
  ASSERT_TRUE(threaded.ended) << whyNotEnded(threaded);
  EXPECT_FALSE(showedProgress(onePass)) << e2e::visible(onePass.written.substr(0, 4000));
  EXPECT_NE(onePass.screen.find("TREBALLANT..."), std::string::npos);
  EXPECT_NE(onePass.screen.find("Stop - Program terminated."), std::string::npos);
  EXPECT_BYTES_EQ(onePass.screen, threaded.screen);
  EXPECT_EQ(onePassSpectrum, dir.readFile("S.DAT"));
}

TEST(SweepProgressOnAPipe, NothingOfItReachesThePipe) {
  e2e::ScratchDir dir;
  writeSweep(dir, LONG_BLOCKS);
  e2e::Command command = e2e::programIn(dir.path());
  command.env.push_back("DFTPERIOD_THREADS=2");
  command.env.push_back(STEPPED_CLOCK);
  command.timeout = LONG_SWEEP_LIMIT;
  e2e::RunResult run = e2e::runPiped(command, e2e::Stdin::fromFile("ANSWERS.TXT"));
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  EXPECT_NE(run.out.find("TREBALLANT...\r\nEL PERIODE TROBAT ES:"), std::string::npos) << e2e::visible(run.out);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find('%'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, SweepProgress, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& tested) { return tested.param ? "TypedOnTheTerminal" : "FromAFile"; });

}  // namespace
