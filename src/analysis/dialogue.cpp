#include "analysis/dialogue.h"

#include <cstdint>
#include <string>

#include "analysis/analysis_cycle.h"
#include "analysis/phase_folding.h"
#include "recordio/console.h"
#include "recordio/field_formatter.h"
#include "recordio/text_unit.h"

namespace dft {
namespace {

// A file name is read as a field of 12 characters: a longer line is cut, a
// shorter one padded with blanks. This is the one place that length is set.
constexpr int FILE_NAME_LENGTH = 12;
// A yes/no answer is the first character of its line.
constexpr int ANSWER_LENGTH = 1;

// The dialogue's variables live for the whole run and start as zero bytes;
// each is overwritten only when it is asked again.
struct DialogueVariables {
  std::string dataFileName = std::string(FILE_NAME_LENGTH, '\0');
  std::int32_t observationCount = 0;
  std::string spectrumFileName = std::string(FILE_NAME_LENGTH, '\0');
  std::int32_t frequencyCount = 0;
  std::string phaseFileName = std::string(FILE_NAME_LENGTH, '\0');
  RunMemory memory;
};

// A period or an error in days: "   11.210  (dias)".
void writeValueRecord(float value) { writeRecord(layoutRecord(VALUE_RECORD_LAYOUT, {value, "(dias)"})); }

bool askYesNo() { return isYes(readText(ANSWER_LENGTH).front()); }

// The four questions of a cycle; every answer is kept as read, and a count
// that is not a number ends the run inside the read.
void askQuestions(DialogueVariables& run) {
  writeText("NOM DEL FITXER DE DADES (amb extensio)?");
  run.dataFileName = readText(FILE_NAME_LENGTH);
  writeText("NUMERO DE DADES?");
  readInteger(run.observationCount);
  writeText("NOM DEL FITXER DE SORTIDA (amb extensio)?");
  run.spectrumFileName = readText(FILE_NAME_LENGTH);
  writeText("INDICAR EL N\xA7 DE FREQ\x9A" "ENCIES A ESTUDIAR:");
  readInteger(run.frequencyCount);
}

// Scan, sweep, peak search and error estimate, each reading the files afresh.
PeriodEstimate analyse(DialogueVariables& run) {
  return analyseSeries(run.memory, run.dataFileName, run.observationCount, run.spectrumFileName, run.frequencyCount);
}

void report(const PeriodEstimate& estimate) {
  writeText("EL PERIODE TROBAT ES:");
  writeValueRecord(estimate.bestPeriod);
  writeText("AMB UN ERROR DE:");
  writeValueRecord(estimate.periodError);
}

// On a yes, the phase file's name is asked for and read before any file is
// opened; the folding uses the rounded period the report has just shown, and
// the creation record then names the file with all 12 characters of its field.
void offerFolding(DialogueVariables& run, float bestPeriod) {
  writeText("VOL FER EL TRACTAMENT DELS PUNTS PER");
  writeText("A LA SEVA POSTERIOR REPRESENTACIO EN");
  writeText("FASE (S/N)?");
  if (!askYesNo()) return;
  writeText("NOM DE L'ARXIU DE SORTIDA (amb extensio)?");
  run.phaseFileName = readText(FILE_NAME_LENGTH);
  foldByPeriod(run.memory, run.dataFileName, run.observationCount, bestPeriod, run.phaseFileName);
  writeRecord(layoutRecord(CREATION_RECORD_LAYOUT, {"ARXIU", run.phaseFileName, "CREAT"}));
}

}  // namespace

bool isYes(char answer) { return answer == 'S' || answer == 's'; }

void runDialogue(int argc, char** argv) {
  setCommandArguments(argc, argv);
  DialogueVariables run;
  // The titles once per run; every cycle starts with a line of one blank.
  writeText("CALCUL DE PERIODICITATS MITJAN\x80" "AN EL");
  writeText("METODE DE LA TRANSFORMADA DE FOURIER");
  while (true) {
    writeText(" ");
    askQuestions(run);
    writeText("TREBALLANT...");
    PeriodEstimate estimate = analyse(run);
    report(estimate);
    offerFolding(run, estimate.bestPeriod);
    writeText(" ");
    writeText("VOL TRACTAR UN ALTRE ARXIU (S/N)?");
    if (!askYesNo()) stopRun();
  }
}

}  // namespace dft
