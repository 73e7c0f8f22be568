// The real program's dialogue end to end: the sample run through pipes and on a
// terminal, terminal-only endings and encodings, the answers' corner cases and
// the concrete numeric examples, all compared byte for byte.
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "dialogue_script.h"

namespace {

using namespace dialogue;

const std::string SAMPLE_ANSWERS = ask("ESTEL.DAT", "200", "ESPECTRE.DAT", "500") + "S\nFASE.DAT\nN\n";
const Lines SAMPLE_REPORT = report("  11.210", "    .250");
const Lines SAMPLE_RUN = TITLES + QUESTIONS + SAMPLE_REPORT + FOLD_QUESTION + folded("FASE.DAT") + CLOSING;

e2e::RunResult runPipedIn(const e2e::ScratchDir& dir, const std::string& answers,
                          std::vector<std::string> args = {}) {
  return e2e::runPiped(e2e::programIn(dir.path(), std::move(args)), answers);
}

float realIn(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// ---- The sample run ----------------------------------------------------------------

TEST(SampleRun, ThroughPipes) {
  e2e::ScratchDir dir;
  dir.writeFile("ESTEL.DAT", sampleData());
  e2e::RunResult run = runPipedIn(dir, SAMPLE_ANSWERS);
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  EXPECT_BYTES_EQ(pipedStop(SAMPLE_RUN), run.out);
  EXPECT_BYTES_EQ("", run.err);
  EXPECT_EQ(dir.fileNames(), (std::vector<std::string>{"ESPECTRE.DAT", "ESTEL.DAT", "FASE.DAT"}));

  const std::string spectrumBytes = dir.readFile("ESPECTRE.DAT");
  ASSERT_TRUE(hasRecords(spectrumBytes, 500, 64));
  const std::vector<std::string> spectrum = recordsOf(spectrumBytes, 64);
  std::size_t strongest = 0;
  for (std::size_t i = 1; i < spectrum.size(); ++i) {
    if (realIn(slot(spectrum[i], 2)) > realIn(slot(spectrum[strongest], 2))) strongest = i;
  }
  EXPECT_EQ(strongest, 40u) << "the 41st trial frequency holds the strongest power";
  EXPECT_EQ(slot(spectrum[0], 0), "    1.000000E-02");  // 1 / 100 days
  EXPECT_EQ(slot(spectrum[0], 1), "      100.000000");

  // Phases against the rounded period 11.210 (11.21076 would give 1.929420E-02
  // in the second record), beside the values exactly as read.
  const std::string phaseBytes = dir.readFile("FASE.DAT");
  ASSERT_TRUE(hasRecords(phaseBytes, 200, 32));
  const std::vector<std::string> phases = recordsOf(phaseBytes, 32);
  EXPECT_EQ(phases[0], "    0.000000E+00       12.646700");
  EXPECT_EQ(phases[1], "    1.929527E-02       12.718800");
  const std::string data = sampleData();
  std::size_t lineStart = 0;
  for (const std::string& phase : phases) {
    float time = 0, value = 0;
    ASSERT_EQ(std::sscanf(data.c_str() + lineStart, "%f %f", &time, &value), 2);
    lineStart = data.find('\n', lineStart) + 1;
    EXPECT_EQ(realIn(slot(phase, 1)), value) << phase;
    EXPECT_GE(realIn(slot(phase, 0)), 0.0f) << phase;
    EXPECT_LE(realIn(slot(phase, 0)), 1.0f) << phase;
  }
}

TEST(SampleRun, OnATerminal) {
  e2e::ScratchDir dir;
  dir.writeFile("ESTEL.DAT", sampleData());
  // Each answer is typed only once the read has ended the prompt's line.
  e2e::RunResult run = e2e::runInPty(e2e::programIn(dir.path()), {
      type(ASK_DATA, "ESTEL.DAT"),
      type(ASK_COUNT, "200"),
      type(ASK_SPECTRUM, "ESPECTRE.DAT"),
      type(ASK_FREQUENCIES, "500"),
      type(ASK_FOLD, "S"),
      type(ASK_PHASE, "FASE.DAT"),
      type(ASK_ANOTHER, "N"),
  });
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  EXPECT_BYTES_EQ(terminalStop(SAMPLE_RUN), run.out);
  EXPECT_BYTES_EQ("", run.err);
  EXPECT_TRUE(hasRecords(dir.readFile("FASE.DAT"), 200, 32));
}

TEST(SampleRun, SecondCycleOnATerminal) {
  e2e::ScratchDir dir;
  dir.writeFile("ESTEL.DAT", sampleData());
  dir.writeFile("FLAT.DAT", FLAT_DATA);
  e2e::RunResult run = e2e::runInPty(e2e::programIn(dir.path()), {
      type(ASK_DATA, "ESTEL.DAT"),
      type(ASK_COUNT, "200"),
      type(ASK_SPECTRUM, "ESPECTRE.DAT"),
      type(ASK_FREQUENCIES, "500"),
      type(ASK_FOLD, "S"),
      type(ASK_PHASE, "FASE.DAT"),
      type(ASK_ANOTHER, "S"),
      type(ASK_DATA, "FLAT.DAT"),
      type(ASK_COUNT, "5"),
      type(ASK_SPECTRUM, "FLAT.SPE"),
      type(ASK_FREQUENCIES, "4"),
      type(ASK_FOLD, "N"),
      type(ASK_ANOTHER, "N"),
  });
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  // No titles again; the cycle's blank record follows the typed yes directly; the
  // declined folding shows no creation record, though the phase name is still held.
  EXPECT_BYTES_EQ(terminalStop(SAMPLE_RUN + QUESTIONS + FLAT_REPORT + FOLD_QUESTION + CLOSING), run.out);
  EXPECT_BYTES_EQ("", run.err);
  EXPECT_EQ(dir.fileNames(),
            (std::vector<std::string>{"ESPECTRE.DAT", "ESTEL.DAT", "FASE.DAT", "FLAT.DAT", "FLAT.SPE"}));
}

// ---- Endings only a terminal meets -------------------------------------------------

struct TerminalEndCase {
  const char* corner;
  std::vector<e2e::Step> steps;
  Lines shown;  // records on the screen when the run ends, the last one a prompt being read
  std::string report;
  // What follows the prompt: the read ends its line, and the exit ends it once
  // more while the read is going on; a line without a value has ended it itself.
  std::string afterPrompt = CRLF + CRLF;
};

TEST(TerminalEnd, ReadsThatEndTheRun) {
  const TerminalEndCase cases[] = {
      {"LineOf200CharactersIsTooLong", {type(ASK_DATA, std::string(200, 'X'))},
       firstCycleThrough(ASK_DATA), "F6407: READ(CON)\r\n- terminal line too long"},
      {"LineOf132CharactersIsTooLong", {type(ASK_DATA, std::string(132, 'X'))},
       firstCycleThrough(ASK_DATA), "F6407: READ(CON)\r\n- terminal line too long"},
      {"LineOf131CharactersFits", {type(ASK_DATA, std::string(131, 'X')), type(ASK_COUNT, "\x1A")},
       firstCycleThrough(ASK_COUNT), "F6501: READ(CON)" + END_OF_FILE},
      // Enter on a terminal gives LF here; the pty turns a typed CR into LF as well.
      {"CtrlZLineIsEndOfInput", {type(ASK_DATA, "ESTEL.DAT"), type(ASK_COUNT, "\x1A")},
       firstCycleThrough(ASK_COUNT), "F6501: READ(CON)" + END_OF_FILE},
      {"CtrlZAndCarriageReturn",
       {type(ASK_DATA, "ESTEL.DAT"), e2e::waitFor(ASK_COUNT + CRLF, "\x1A\r").within(PROMPT_WAIT)},
       firstCycleThrough(ASK_COUNT), "F6501: READ(CON)" + END_OF_FILE},
      {"EndOfFileKeyAtAPrompt", {type(ASK_DATA, "ESTEL.DAT"), type(ASK_COUNT, "200"),
                                 e2e::waitFor(ASK_SPECTRUM + CRLF, "\x04").within(PROMPT_WAIT)},
       firstCycleThrough(ASK_SPECTRUM), "F6501: READ(CON)" + END_OF_FILE},
      {"EndOfFileKeyAfterABlankLineAtACount",
       {type(ASK_DATA, "ESTEL.DAT"), type(ASK_COUNT, ""), e2e::sendNow("\x04")},
       firstCycleThrough(ASK_COUNT), "F6501: READ(CON)" + END_OF_FILE, CRLF},
  };
  for (const TerminalEndCase& c : cases) {
    SCOPED_TRACE(c.corner);
    e2e::ScratchDir dir;
    dir.writeFile("ESTEL.DAT", sampleData());
    e2e::RunResult run = e2e::runInPty(e2e::programIn(dir.path()), c.steps);
    EXPECT_TRUE(e2e::exitedWith(run, 1));
    EXPECT_BYTES_EQ(joined(c.shown) + c.afterPrompt, run.out);
    EXPECT_TRUE(reportIs(run.err, c.report));
    EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"ESTEL.DAT"});
  }
}

TEST(TerminalEnd, FailureWhileWorkingStartsOnTheLineBelow) {
  e2e::ScratchDir dir;
  dir.writeFile("few.dat", "0 1\r\n1 2\r\n2 3\r\n");
  e2e::RunResult run = e2e::runInPty(e2e::programIn(dir.path()), {
      type(ASK_DATA, "few.dat"),
      type(ASK_COUNT, "4"),
      type(ASK_SPECTRUM, "S.DAT"),
      type(ASK_FREQUENCIES, "5"),
  }, e2e::Terminal{true, true, true});
  EXPECT_TRUE(e2e::exitedWith(run, 1));
  // Output and report share the screen: the report's first CR LF ends the
  // "TREBALLANT..." line, and the exit writes one more for the console's open line.
  const std::string head = joined(TITLES + QUESTIONS) + CRLF + "run-time error F6501: READ(few.dat)" + CRLF + "- ";
  ASSERT_GT(run.out.size(), head.size() + 4);
  EXPECT_BYTES_EQ(head, run.out.substr(0, head.size()));
  EXPECT_BYTES_EQ(CRLF + CRLF, run.out.substr(run.out.size() - 4));
  EXPECT_EQ(run.out.find_first_of(CRLF, head.size()), run.out.size() - 4) << e2e::visible(run.out);
}

// ---- Code page of the texts --------------------------------------------------------

bool localeAvailable(const char* name) {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, name, nullptr);
  if (locale == nullptr) return false;
  ::freelocale(locale);
  return true;
}

struct EncodingCase {
  const char* corner;
  const char* locale;
  bool onTerminal;
  const char* title;      // the first title line
  const char* frequencies;  // the fourth question
};

TEST(Encoding, TextsFollowTheTerminal) {
  const char* const UTF8 = "C.UTF-8";
  if (!localeAvailable(UTF8)) GTEST_SKIP() << UTF8 << " is not installed";
  const EncodingCase cases[] = {
      {"Utf8Terminal", UTF8, true, "CALCUL DE PERIODICITATS MITJAN\xC3\x87" "AN EL",
       "INDICAR EL N\xC2\xBA DE FREQ\xC3\x9C" "ENCIES A ESTUDIAR:"},
      {"PlainTerminal", "C", true, TITLE_1.c_str(), ASK_FREQUENCIES.c_str()},
      {"Utf8Pipe", UTF8, false, TITLE_1.c_str(), ASK_FREQUENCIES.c_str()},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.corner);
    e2e::ScratchDir dir;
    e2e::Command command = e2e::programIn(dir.path());
    command.env = {std::string("LC_ALL=") + c.locale};
    const Lines shown = {c.title, TITLE_2, ONE_BLANK, ASK_DATA, ASK_COUNT, ASK_SPECTRUM, c.frequencies};
    e2e::RunResult run;
    if (c.onTerminal) {
      run = e2e::runInPty(command, {type(ASK_DATA, "ESTEL.DAT"), type(ASK_COUNT, "200"),
                                    type(ASK_SPECTRUM, "ESPECTRE.DAT"),
                                    e2e::waitFor(std::string(c.frequencies) + CRLF, "\x04").within(PROMPT_WAIT)});
    } else {
      run = e2e::runPiped(command, "ESTEL.DAT\n200\nESPECTRE.DAT\n");
    }
    EXPECT_TRUE(e2e::exitedWith(run, 1));
    // A terminal's read ended the line and the exit ends it again; a pipe only at the exit.
    EXPECT_BYTES_EQ(joined(shown) + CRLF + (c.onTerminal ? CRLF : ""), run.out);
    EXPECT_TRUE(reportIs(run.err, "F6501: READ(CON)" + END_OF_FILE));
  }
}

// ---- The answers -------------------------------------------------------------------

struct AnswerCase {
  const char* corner;
  std::string answers;
  std::string out;
  std::vector<std::string> files;
};

TEST(Answers, AreTakenAsTyped) {
  const std::string flat = ask("FLAT.DAT", "5", "S.DAT", "4");
  const Lines flatCycle = QUESTIONS + FLAT_REPORT + FOLD_QUESTION;
  const AnswerCase cases[] = {
      {"LowercaseAndLongYesAnswers", flat + "si\nP.DAT\nSI\n" + flat + "N\nn\n",
       pipedStop(TITLES + flatCycle + folded("P.DAT") + CLOSING + flatCycle + CLOSING),
       {"FLAT.DAT", "P.DAT", "S.DAT"}},
      {"BlankBeforeSIsNo", flat + " S\n S\n", pipedStop(TITLES + flatCycle + CLOSING), {"FLAT.DAT", "S.DAT"}},
      {"EmptyAnswersAreNo", flat + "\n\n", pipedStop(TITLES + flatCycle + CLOSING), {"FLAT.DAT", "S.DAT"}},
      {"LongNamesAreCutTo12", ask("FLAT.DAT", "5", "SPECTRUMFILE.DAT", "4") + "S\nPHASEFILE.DATX\nN\n",
       pipedStop(TITLES + flatCycle + folded("PHASEFILE.DA") + CLOSING),
       {"FLAT.DAT", "PHASEFILE.DA", "SPECTRUMFILE"}},
      // Nothing is written while an empty line is skipped: no prompt, no line advance.
      {"EmptyLinesAtCountsAreSkipped", "FLAT.DAT\n\n\n5\nS.DAT\n  \n4\nN\nN\n",
       pipedStop(TITLES + flatCycle + CLOSING), {"FLAT.DAT", "S.DAT"}},
      {"SlashKeepsTheCounts", flat + "N\nS\n" + ask("FLAT.DAT", "/", "S.DAT", "/") + "N\nN\n",
       pipedStop(TITLES + flatCycle + CLOSING + flatCycle + CLOSING), {"FLAT.DAT", "S.DAT"}},
      {"SecondNumberOnACountLineIsDropped", ask("FLAT.DAT", "5 7", "S.DAT", "4,9") + "N\nN\n",
       pipedStop(TITLES + flatCycle + CLOSING), {"FLAT.DAT", "S.DAT"}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.corner);
    e2e::ScratchDir dir;
    dir.writeFile("FLAT.DAT", FLAT_DATA);
    e2e::RunResult run = runPipedIn(dir, c.answers);
    EXPECT_TRUE(e2e::exitedWith(run, 0));
    EXPECT_BYTES_EQ(c.out, run.out);
    EXPECT_BYTES_EQ("", run.err);
    EXPECT_EQ(dir.fileNames(), c.files);
  }
}

// ---- Numeric examples --------------------------------------------------------------

TEST(Numbers, FourSamplesGiveAThirdAsLowestFrequency) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", "0 1\r\n1 2\r\n2 3\r\n3 4\r\n");
  e2e::RunResult run = runPipedIn(dir, ask("D.DAT", "4", "S.DAT", "2") + "N\nN\n");
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  const std::string spectrum = dir.readFile("S.DAT");
  ASSERT_TRUE(hasRecords(spectrum, 2, 64));
  EXPECT_EQ(slot(spectrum, 0), "    3.333333E-01");  // 0.33333334
  EXPECT_EQ(slot(spectrum, 1), "        3.000000");  // 1 / 0.33333334 = 2.9999999
}

TEST(Numbers, OneTrialFrequencyIsTheLowest) {
  e2e::ScratchDir dir;
  dir.writeFile("ESTEL.DAT", sampleData());
  e2e::RunResult run = runPipedIn(dir, ask("ESTEL.DAT", "200", "S.DAT", "1") + "N\nN\n");
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  // Step 0.99 with period 100: raw error 9900, rounded to thousands of days, so
  // the period becomes 0 and the error 10000, too wide for its field.
  EXPECT_BYTES_EQ(pipedStop(TITLES + QUESTIONS + report("    .000", "********") + FOLD_QUESTION + CLOSING),
                  run.out);
  const std::string spectrum = dir.readFile("S.DAT");
  ASSERT_TRUE(hasRecords(spectrum, 1, 64));
  EXPECT_EQ(spectrum.substr(0, 32), "    1.000000E-02      100.000000");
}

TEST(Numbers, EqualValuesGiveZeroPowerAndAVaryingWindow) {
  e2e::ScratchDir dir;
  dir.writeFile("FLAT.DAT", FLAT_DATA);
  e2e::RunResult run = runPipedIn(dir, ask("FLAT.DAT", "5", "S.DAT", "4") + "N\nN\n");
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  EXPECT_BYTES_EQ(pipedStop(TITLES + QUESTIONS + FLAT_REPORT + FOLD_QUESTION + CLOSING), run.out);
  const std::string bytes = dir.readFile("S.DAT");
  ASSERT_TRUE(hasRecords(bytes, 4, 64));
  const std::vector<std::string> spectrum = recordsOf(bytes, 64);
  EXPECT_EQ(spectrum[0].substr(0, 32), "    2.500000E-01        4.000000");
  for (const std::string& record : spectrum) EXPECT_EQ(slot(record, 2), "    0.000000E+00") << record;
  // The window of five unit-spaced times, |sum of exp(2 pi i f t)|^2 / 25:
  // 0.0400, 0.030731, 0.012835, 0.031413 computed apart, to the float's last digit.
  const char* windows[] = {"    3.999999E-02", "    3.073062E-02", "    1.283481E-02", "    3.141322E-02"};
  for (std::size_t k = 0; k < spectrum.size(); ++k) EXPECT_EQ(slot(spectrum[k], 3), windows[k]) << k;
}

TEST(Numbers, NegativeCountReadsNothing) {
  e2e::ScratchDir dir;
  dir.writeFile("D.DAT", "10 1\r\n11 2\r\n12 3\r\n");
  e2e::RunResult run = runPipedIn(dir, ask("D.DAT", "-3", "S.DAT", "4") + "S\nP.DAT\nN\n");
  EXPECT_TRUE(e2e::exitedWith(run, 0));
  // No pass: the span is the first scan's last time 0 minus the first time 10, so
  // the frequencies run from -0.1 in steps of 0.0625. Every power is 0, record 1
  // wins: period -10, raw error 100 x 0.0625 = 6.25, whole days.
  EXPECT_BYTES_EQ(
      pipedStop(TITLES + QUESTIONS + report(" -10.000", "   6.000") + FOLD_QUESTION + folded("P.DAT") + CLOSING),
      run.out);
  const std::string bytes = dir.readFile("S.DAT");
  ASSERT_TRUE(hasRecords(bytes, 4, 64));
  const std::vector<std::string> spectrum = recordsOf(bytes, 64);
  EXPECT_EQ(spectrum[0], "   -1.000000E-01      -10.000000    0.000000E+00    0.000000E+00");
  for (const std::string& record : spectrum) {
    EXPECT_EQ(record.substr(32), "    0.000000E+00    0.000000E+00") << record;
  }
  // The folding reads the first observation only and writes no record.
  EXPECT_BYTES_EQ("", dir.readFile("P.DAT"));
}

}  // namespace
