#pragma once
// What the dialogue of dftperiod shows and what it is answered, for the end-to-end
// tests: the program's texts in code page 437, the records of a cycle as the
// terminal shows them, the answers typed, and checks of the files and reports a
// run leaves behind.

#include "harness.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dialogue {

// ---- The program's texts -----------------------------------------------------------

inline const std::string CRLF = "\r\n";
inline const std::string TITLE_1 = "CALCUL DE PERIODICITATS MITJAN\x80" "AN EL";
inline const std::string TITLE_2 = "METODE DE LA TRANSFORMADA DE FOURIER";
inline const std::string ONE_BLANK = " ";
inline const std::string ASK_DATA = "NOM DEL FITXER DE DADES (amb extensio)?";
inline const std::string ASK_COUNT = "NUMERO DE DADES?";
inline const std::string ASK_SPECTRUM = "NOM DEL FITXER DE SORTIDA (amb extensio)?";
inline const std::string ASK_FREQUENCIES = "INDICAR EL N\xA7 DE FREQ\x9A" "ENCIES A ESTUDIAR:";
inline const std::string WORKING = "TREBALLANT...";
inline const std::string ASK_FOLD = "FASE (S/N)?";
inline const std::string ASK_PHASE = "NOM DE L'ARXIU DE SORTIDA (amb extensio)?";
inline const std::string ASK_ANOTHER = "VOL TRACTAR UN ALTRE ARXIU (S/N)?";
inline const std::string STOP_LINE = "Stop - Program terminated.\r\n";
/// What a blank file name with no argument left writes, before the answer is read.
inline std::string blankNamePrompt(int unit) {
  return "File name missing or blank - please enter file name\r\nUNIT " + std::to_string(unit) + "? ";
}

// ---- Records as the terminal shows them (carriage control dropped) -----------------

using Lines = std::vector<std::string>;

inline Lines operator+(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline const Lines TITLES = {TITLE_1, TITLE_2};
/// A cycle from its first record through "TREBALLANT...".
inline const Lines QUESTIONS = {ONE_BLANK, ASK_DATA, ASK_COUNT, ASK_SPECTRUM, ASK_FREQUENCIES, WORKING};
inline const Lines FOLD_QUESTION = {"VOL FER EL TRACTAMENT DELS PUNTS PER",
                                    "A LA SEVA POSTERIOR REPRESENTACIO EN", ASK_FOLD};
inline const Lines CLOSING = {ONE_BLANK, ASK_ANOTHER};

/// The first records of the run's first cycle, up to and including `last`.
inline Lines firstCycleThrough(const std::string& last) {
  Lines shown = TITLES;
  for (const std::string& text : QUESTIONS) {
    shown.push_back(text);
    if (text == last) break;
  }
  return shown;
}

/// The four report records; each value is its 8-character fixed-point field.
inline Lines report(std::string_view periodField, std::string_view errorField) {
  return {"EL PERIODE TROBAT ES:", std::string(periodField) + "  (dias)", "AMB UN ERROR DE:",
          std::string(errorField) + "  (dias)"};
}

/// A typed name as the 12-character field that holds it.
inline std::string nameField(std::string_view typed) {
  std::string field(typed.substr(0, 12));
  field.resize(12, ' ');
  return field;
}

/// The phase-file prompt and the creation record that follows the folding.
inline Lines folded(std::string_view typedName) {
  return {ASK_PHASE, "ARXIU  " + nameField(typedName) + "  CREAT"};
}

/// The shown records one after another, CR LF before every record but the first.
inline std::string joined(const Lines& shown) {
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) out += (i == 0 ? "" : CRLF) + shown[i];
  return out;
}

/// Standard output of a piped run stopped at the closing question: the open line
/// is ended, the stop line follows, and the exit ends the still open line again.
inline std::string pipedStop(const Lines& shown) { return joined(shown) + CRLF + STOP_LINE + CRLF; }
/// Standard output of a piped run that failed after `shown`: the exit ends the open line.
inline std::string pipedFailure(const Lines& shown) { return joined(shown) + CRLF; }
/// A terminal run stopped at the closing question: the read ended the prompt's
/// line, the stop line comes after the typed answer, nothing after its CR LF.
inline std::string terminalStop(const Lines& shown) { return joined(shown) + CRLF + STOP_LINE; }

// ---- Answers -----------------------------------------------------------------------

/// The four answers of a cycle's questions, one line each.
inline std::string ask(std::string_view dataName, std::string_view count, std::string_view spectrumName,
                       std::string_view frequencies) {
  return std::string(dataName) + "\n" + std::string(count) + "\n" + std::string(spectrumName) + "\n" +
         std::string(frequencies) + "\n";
}

/// How long a prompt may take to appear; a missing one fails the test after this. A
/// guard against a hang: a prompt comes in milliseconds, on a loaded machine in seconds.
inline constexpr e2e::milliseconds PROMPT_WAIT{60000};

/// A terminal step: once `prompt` and the CR LF that the read writes after it are
/// on the screen, type `line` and Enter.
inline e2e::Step type(const std::string& prompt, const std::string& line) {
  return e2e::waitFor(prompt + CRLF, line + "\n").within(PROMPT_WAIT);
}

// ---- Data --------------------------------------------------------------------------

/// The sample data set shipped with the program: 200 observations over 100 days.
inline std::string sampleData() {
  static const std::string data = [] {
    std::ifstream file(e2e::examplesDir() + "/ESTEL.DAT", std::ios::binary);
    if (!file) throw std::runtime_error("cannot read the sample data in " + e2e::examplesDir());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }();
  return data;
}
/// Five observations at days 0 to 4, all of value 5: every power is 0, so the
/// first trial frequency (period 4) wins; with 4 trial frequencies the report is
/// 4.000 and 1.500.
inline const std::string FLAT_DATA = "0 5\r\n1 5\r\n2 5\r\n3 5\r\n4 5\r\n";
inline const Lines FLAT_REPORT = report("   4.000", "   1.500");

// ---- Checks ------------------------------------------------------------------------

/// Splits file bytes into records of `length` characters, each taken with its
/// CR LF cut off; check the shape with hasRecords first.
inline std::vector<std::string> recordsOf(const std::string& bytes, std::size_t length) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + length + 2 <= bytes.size(); at += length + 2) {
    records.push_back(bytes.substr(at, length));
  }
  return records;
}

/// Whether the bytes are exactly `count` records of `length` characters, each
/// ended by CR LF and holding no other CR or LF.
inline ::testing::AssertionResult hasRecords(const std::string& bytes, int count, std::size_t length) {
  const std::size_t size = static_cast<std::size_t>(count) * (length + 2);
  if (bytes.size() != size) {
    return ::testing::AssertionFailure() << bytes.size() << " bytes, not " << count << " records of "
                                         << length << " characters and CR LF (" << size << " bytes)";
  }
  for (std::size_t at = 0; at < size; at += length + 2) {
    std::string_view record(bytes.data() + at, length + 2);
    if (record.substr(length) != CRLF || record.substr(0, length).find_first_of(CRLF) != std::string_view::npos) {
      return ::testing::AssertionFailure() << "record " << at / (length + 2) + 1 << " is \""
                                           << e2e::visible(record) << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}
/// Columns 16k+1 to 16k+16 of a spectrum or phase record: the slot of its k-th real.
inline std::string slot(const std::string& record, int k) {
  return record.substr(static_cast<std::size_t>(16 * k), 16);
}

/// Standard error of a failed run, whole: `report` is what follows
/// "run-time error ", both lines: "F6501: READ(CON)\r\n- end of file encountered"
/// or "M6101: MATH\r\n- floating-point error: invalid". An empty `report` asks
/// for an empty standard error.
inline ::testing::AssertionResult reportIs(const std::string& err, const std::string& report) {
  const std::string expected = report.empty() ? "" : CRLF + "run-time error " + report + CRLF;
  if (err == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error is \"" << e2e::visible(err) << "\", expected \""
                                       << e2e::visible(expected) << "\"";
}

/// The reason line of the end-of-file failure, to follow its first line.
inline const std::string END_OF_FILE = "\r\n- end of file encountered";

}  // namespace dialogue
