// The entry point: prepares the process, answers --help and --version, and
// hands every other run to the dialogue, whose arguments are file names.
#include <unistd.h>

#include <new>
#include <string_view>

#include "analysis/dialogue.h"
#include "recordio/process_start.h"
#include "runtime/run_failure.h"
#include "runtime/terminal.h"

namespace {

constexpr std::string_view USAGE =
    "Usage: dftperiod [FILE...]\n"
    "  or:  dftperiod --help | --version\n"
    "\n"
    "Finds periodicities in an unevenly sampled time series by the Fourier method.\n"
    "The dialogue is in Catalan. It asks for the data file (records of a time in\n"
    "days and a value), the number of observations, the spectrum file and the\n"
    "number of trial frequencies; it then reports the strongest period and its\n"
    "error in days, offers to write a phase file, and asks whether to analyse\n"
    "another file (S or s answers yes, anything else no).\n"
    "\n"
    "Files written: the spectrum file (frequency, period, power, spectral window\n"
    "per trial frequency) and, on request, the phase file (phase and value per\n"
    "observation), as CR LF text records. The data file is only read. Each\n"
    "opening of a file whose name is left blank in the dialogue takes the next\n"
    "FILE: a data file is opened two or three times in each analysis, a\n"
    "spectrum file twice, a phase file once.\n"
    "\n"
    "Exit status: 0 after the stop; 1 after a file, value or math-function\n"
    "failure; 129, 131, 132 after an invalid operation, a division by zero or an\n"
    "overflow; as killed by the signal after SIGINT, SIGTERM or SIGHUP.\n"
    "\n"
    "The companion command dftkit draws the spectrum and phase files, lists the\n"
    "strongest peaks of a spectrum and prewhitens a data file (dftkit --help).\n"
    "\n"
    "--help prints this text and --version the program's version, each only as\n"
    "the one argument: a lone FILE named --help or --version is given as ./--help.\n";

// DFT_VERSION comes from the build, whose project() holds the one version.
constexpr std::string_view VERSION_LINE = "dftperiod " DFT_VERSION "\n";

// Only a lone --help or --version is an option; any other argument stays a
// file name. The text that option asks for, or none.
std::string_view optionText(int argc, char** argv) {
  if (argc != 2) return {};
  const std::string_view argument = argv[1];
  if (argument == "--help") return USAGE;
  if (argument == "--version") return VERSION_LINE;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  dft::prepareProcess();
  if (const std::string_view text = optionText(argc, argv); !text.empty()) {
    dft::writeIgnoringFailure(STDOUT_FILENO, text);
    return 0;
  }
  try {
    dft::runDialogue(argc, argv);
  } catch (const std::bad_alloc&) {
    // Only what has no way to do with less comes here (the sweep gives up
    // its threads and blocks first): the run ends through the exit sequence,
    // with whole records in every file, and a report.
    dft::failMemory();
  }
}
