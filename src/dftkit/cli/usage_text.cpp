/*
 * Builds the help texts of dftkit, one for the program as a whole and one for each subcommand that
 * the switch at the end handles. Control enters through usageText alone, since the builders sit in
 * an unnamed namespace; it picks a builder and hands back its string, and printing is left to the
 * caller. The builders share no state, so the order of calls is free. The page options come from
 * one function spliced into three of the texts, so an edit there shows in all three. Option names,
 * defaults and limits are typed out as prose: no constant ties them to the code that applies them,
 * so both must change together.
 */
#include "dftkit/cli/command_line.h"

namespace dft::kit {
namespace {

// The page options every picture takes alike.
std::string figureHelp() {
  // The spectrum, phase and prewhiten texts splice this block in just before their --help line, so
  // it has to end with a newline and keep their layout: names after two blanks, explanations from
  // the same column. A name too long for that, such as the --plot-fmin pair, is followed by two
  // blanks instead. The return type matters too: as a std::string it lets the callers join
  // literals to it with +, which two bare literals would not allow.
  return "  --size W,H         the page in inches, or each with in or cm: 8.8cm,6cm\n"
         "  --dpi N            a PNG's pixels per inch (default 72)\n"
         "  --font-size PT     the axis titles' size (default 13, smaller on a small page)\n"
         "  --title TEXT       the picture's title; \"\" for none\n"
         "  --plot-fmin F, --plot-fmax F  the frequencies the spectra are drawn over, c/d\n"
         "  --unit U           the values' unit on the axes (default: the file's TUNIT or\n"
         "                     a column named \"flux [unit]\")\n";
}

// The overview of every subcommand, for a plain "dftkit --help".
std::string overallUsage() {
  // Neighbouring literals are fused into one string at compile time, so each line carries its own
  // \n; leave one out and two lines of help run together. The explanations share one column, and a
  // synopsis too long to leave room for it stands alone with its explanation on the next line, as
  // phase does. The rules on OUT, on - and on -o are stated here for the subcommands together, so
  // a change to one of them belongs here as well as in the single texts.
  return "Usage: dftkit SUBCOMMAND FILE [OPTIONS]\n"
         "Pictures and peaks of the files the dftperiod dialogue writes, and the\n"
         "frequency analysis of a data file beyond its one period.\n"
         "\n"
         "  spectrum FILE [-o OUT] [--top K]   power and spectral window against frequency\n"
         "  phase FILE [-o OUT] [--period P] [--invert-y]\n"
         "                                     value against phase over two cycles\n"
         "  peaks FILE [--top K]               table of the K strongest peaks and their aliases\n"
         "  prewhiten DATA [OPTIONS]           every frequency of a data file, one after another,\n"
         "                                     with its significance and errors\n"
         "  amplitude DATA [OPTIONS]           the amplitude spectrum of a data file as a table\n"
         "  report DATA -o REPORT.html [OPTIONS]\n"
         "                                     prewhiten's results as one page to explore offline\n"
         "  sweep DATA --observations N --frequencies NF -o SPECTRUM [--phase FILE]\n"
         "                                     the dftperiod dialogue's answer as one command\n"
         "  batch [DATA...] [--list FILE] [-o FILE] [OPTIONS]\n"
         "                                     many series in one call, one table of results\n"
         "\n"
         "OUT ends in .svg, .png or .pdf; without -o the picture is FILE's name with .png.\n"
         "FILE - reads standard input (a picture of it needs -o).\n"
         "-o FILE is each subcommand's main output; no output may be one of its inputs\n"
         "(standard input included): such a command line is refused with status 2.\n"
         "'dftkit SUBCOMMAND --help' tells more; 'dftkit --version' prints the version.\n";
}

// spectrum: the picture of a spectrum file.
std::string spectrumUsage() {
  // The default of 5 peaks is written here and again in peaksUsage, so the two have to be changed
  // together. The + after the --top line joins the page options at run time, and the --help line
  // follows them to stay last.
  return "Usage: dftkit spectrum FILE [-o OUT] [--top K]\n"
         "Draws the power of a spectrum file against frequency (cycles per day), with the\n"
         "spectral window in a second panel below on the same axis, and marks the K\n"
         "strongest peaks (default 5) with their periods in days.\n"
         "\n"
         "  -o, --output OUT   the picture: .svg, .png or .pdf (default: FILE's name with .png)\n"
         "  --top K            how many peaks to mark\n" +
         figureHelp() + "  -h, --help         this text\n";
}

// phase: the picture of a phase file or a folded data file.
std::string phaseUsage() {
  // Drawing two cycles means an observation at phase 0.3 appears at 0.3 and again at 1.3. The
  // folding rule turns on the file's layout as well as on --period: dialogue records with
  // first-column values such as -0.2 or 0.7 count as phases already, while a table or FITS file
  // given --period is folded whatever its values. The default epoch, the middle of the span, is
  // the one the prewhiten text gives for t0, which is what makes phases from the two subcommands
  // comparable; change both or neither.
  return "Usage: dftkit phase FILE [-o OUT] [--period P] [--invert-y] [--magnitudes] [--time C]\n"
         "                   [--value C] [--epoch T]\n"
         "Draws the values of a phase file against phase over two cycles, phase 0 to 2,\n"
         "each observation twice. With --period, FILE may also be a data file (the\n"
         "dialogue's, a text table or FITS): its times are folded by P from prewhiten's\n"
         "phase 0. A table or FITS file is always folded with --period; the dialogue's\n"
         "records whose first column lies within [-1, 1] are taken as a phase file.\n"
         "\n"
         "  -o, --output OUT   the picture: .svg, .png or .pdf (default: FILE's name with .png)\n"
         "  --period P         the folding period in days: folds a data file, named in the title\n"
         "  --invert-y         values grow downwards, as magnitudes do\n"
         "  --magnitudes       the values are magnitudes: the axis so named, brighter upwards\n"
         "  --time C, --value C  a table's or FITS file's columns, by number from 1 or by\n"
         "                     name (default 1 and 2; FITS: TIME and the first of PDCSAP_FLUX,\n"
         "                     SAP_FLUX, FLUX)\n"
         "  --observations N   the first N observations only\n"
         "  --epoch T          the time of phase 0, on the file's own scale (default: the\n"
         "                     middle of the span, as prewhiten's phases)\n" +
         figureHelp() + "  -h, --help         this text\n";
}

// peaks: the table of the strongest peaks.
std::string peaksUsage() {
  // An example of the alias rule: with a grid step of 0.005 c/d and a strong window maximum at
  // 1.003, a peak at 6.004 beside a stronger one at 5.000 lies 1.004 away, within one step of
  // 1.003, and is marked. The page options are left out because the result is a table, not a
  // picture.
  return "Usage: dftkit peaks FILE [--top K] [--format F]\n"
         "Lists the K strongest local maxima of the power of a spectrum file (default 5):\n"
         "frequency, period, power, window, and the period and its error rounded as the\n"
         "dialogue reports them. A peak whose distance in frequency to a stronger one lies\n"
         "within one grid step of a strong maximum of the spectral window is marked as a\n"
         "possible alias of it.\n"
         "\n"
         "  --top K            how many peaks to list\n"
         "  --format F         text (default), csv or json: the file's values unrounded, and\n"
         "                     the best period and its error as the dialogue rounds them\n"
         "  -h, --help         this text\n";
}

// amplitude: the spectrum of a data file as a table.
std::string amplitudeUsage() {
  // The factor 2 makes A(f) the amplitude itself, since a sine of amplitude A leaves only about
  // A/2 in the complex sum; the window has no such factor and is 1 at frequency 0. With N = 1000
  // observations over T = 20 days, the default range ends at 1000 / 40 = 25 c/d and the default
  // step is 1 / (10 * 20) = 0.005 c/d, about 5000 frequencies. The reading options are named but
  // explained only in the prewhiten text, so a new one has to be added to this list by hand.
  return "Usage: dftkit amplitude DATA [--fmin F] [--fmax F] [--oversample R] [--window]\n"
         "                        [--accuracy E] [-o FILE] [--format F] [READING OPTIONS]\n"
         "Writes the amplitude spectrum of a data file as a table of frequency (c/d) and\n"
         "amplitude, A(f) = 2 |sum w (x - m) exp(-2 pi i f t)| / sum w with m the weighted\n"
         "mean, and with --window the spectral window |sum w exp(-2 pi i f t)| / sum w,\n"
         "for plots of one's own and checks of the accuracy. Lines starting with '#' tell\n"
         "the series, the grid and the method.\n"
         "\n"
         "  --fmin F           lowest frequency, c/d (default 0)\n"
         "  --fmax F           highest frequency, c/d (default N / (2 T))\n"
         "  --oversample R     grid step 1 / (R T) (default 10; at least 1)\n"
         "  --window           the spectral window in a third column\n"
         "  --accuracy E       the non-uniform FFT's error over the largest amplitude\n"
         "                     (default 1e-10; 1e-13 to below 1); small work is summed directly\n"
         "  -o, --output FILE  write the table to FILE, whole (default: standard output)\n"
         "  --format F         text (default), csv or json (one document, every value exact);\n"
         "                     without it, FILE's extension .csv or .json (in any case) names it\n"
         "  -h, --help         this text\n"
         "\n"
         "DATA and the reading options (--observations, --time, --value, --error,\n"
         "--no-weights, --epoch) are those of prewhiten: 'dftkit prewhiten --help'.\n";
}

// prewhiten: what it does and its options.
std::string prewhitenUsage() {
  // This text closes with an empty line because usageText appends the statistics text directly to
  // it. Some numbers for the limits: spacings with a 10% quantile of s = 0.02 days carry the
  // search to 1 / 0.04 = 25 c/d; over T = 1000 days the default step is 0.0001 c/d, so the cap of
  // 2000000 frequencies is met at 200 c/d above fmin; over T = 30 days a peak closer than 1.5 / 30
  // = 0.05 c/d to a found term counts as unresolved. The amplitude and report texts send their
  // readers here for the shared options.
  return "Usage: dftkit prewhiten DATA [DATA...] [OPTIONS]\n"
         "Finds the frequencies of a data file (time in days, value) one after another:\n"
         "the highest peak of the amplitude spectrum of what is left, then a least-squares\n"
         "fit of every frequency found so far together (Levenberg-Marquardt), its\n"
         "subtraction, and again, until --count frequencies or until the next peak,\n"
         "fitted with the others, has a signal-to-noise ratio below --snr.\n"
         "\n"
         "DATA: the dialogue's data file, a text table (blanks, TABs or commas between\n"
         "fields, '#' comments, a header line of names) or a FITS binary table (default\n"
         "columns TIME and the first of PDCSAP_FLUX, SAP_FLUX, FLUX with its _ERR; rows\n"
         "with a NaN or a nonzero QUALITY dropped); '-' reads standard input. Several\n"
         "DATA files make one series, each file a set with its own zero point.\n"
         "\n"
         "  --observations N   read only the first N observations (default: all)\n"
         "  --time C           the column of times, by number from 1 or by name (default 1)\n"
         "  --value C          the column of values (default 2)\n"
         "  --error C          the column of errors (default 3 when there is one): weights\n"
         "                     1 / error^2\n"
         "  --no-weights       no errors, every observation weighs the same\n"
         "  --epoch T          count times and phases from T, days, on the file's own\n"
         "                     scale (default: the middle of the span)\n"
         "  --set C            the column whose values tell sets apart (sites, nights,\n"
         "                     sectors): each set's zero point is fitted with the terms\n"
         "  --set-gap DAYS     a new set after every gap longer than DAYS\n"
         "  --normalize U      ppt, ppm or mmag: each set's values (fluxes) relative to\n"
         "                     its own weighted mean\n"
         "  --fmin F           lowest frequency searched, c/d (default 0)\n"
         "  --fmax F           highest frequency searched, c/d (default: the highest the\n"
         "                     sampling carries, the Nyquist frequency of a regular cadence\n"
         "                     or 1 / (2 s), s the 10% quantile of the spacings, at least\n"
         "                     N / (2 T), at most 2000000 frequencies; the report says which)\n"
         "  --oversample R     grid step 1 / (R T) (default 10; at least 1)\n"
         "  --count K          stop after K frequencies (default: at most 100)\n"
         "  --snr S            stop below this signal-to-noise ratio (default 4)\n"
         "  --fap P            stop when the next peak's false-alarm probability over the\n"
         "                     range is above P (default 0.01)\n"
         "  --allow-unresolved take a peak within 1.5 / T of a term found (default: pass\n"
         "                     over it for the next clear one), marked unresolved\n"
         "  --box W            width of the noise box around each frequency, c/d (default 2;\n"
         "                     at least two grid steps)\n"
         "  --resolution M     harmonics and combinations within M / T (default 1)\n"
         "  --mc N             Monte-Carlo errors from N refits to the model plus the\n"
         "                     residuals resampled in blocks, on every core\n"
         "  --seed S           seed of the resampling (default 1): the same S, the same errors\n"
         "  --format F         text (default), csv, json, latex or markdown; csv and json\n"
         "                     hold the epoch and the zero point, so that the model can be\n"
         "                     rebuilt; latex and markdown write value(error), rounded to\n"
         "                     the error's one or two significant digits\n"
         "  --columns all      the text table with every error of every term (default:\n"
         "                     compact, the error quoted named in its note line)\n"
         "  --residuals FILE   write time and residual, in the data file's layout\n"
         "  --model FILE       write the fitted curve on a fine grid, in the same layout\n"
         "  -o, --output OUT   draw the spectra, the window and the folded fit: .svg, .png or\n"
         "                     .pdf (--plot OUT is the same)\n"
         "  --magnitudes       the values are magnitudes: the picture's amplitudes in mmag,\n"
         "                     its fold brighter upwards\n"
         "  --fold first|all   the picture's fold of the first term alone (default), or of each\n" +
         figureHelp() + "  -h, --help         this text\n"
         "\n";
}

// prewhiten: how its significance and errors are made, and its statuses.
std::string prewhitenStatisticsText() {
  // Worked numbers: N = 1000, A = 0.2 and s = 1 give z = 10. Times spread evenly over 30 days have
  // a variance of 75, so a range of 25 c/d gives W of about 767 and a FAP near 0.10, above the
  // default limit of 0.01; z = 15 would give about 0.0009. The same values give sigma_A = 0.045
  // and sigma_f = 0.004 c/d. An alias example: f = 5 with w = 1 yields 3, 4, 6 and 7. The percent
  // sign is plain text, so this string must not serve as a printf format.
  return "S/N: the amplitude over the mean amplitude of the final residuals' spectrum in\n"
         "the box. FAP: the chance that noise alone gives a peak this high anywhere in\n"
         "the range, when the peak was found, by Baluev's (2008) approximation for\n"
         "Gaussian noise: 1 - (1 - exp(-z)) exp(-W sqrt(z) exp(-z)), z = N A^2 / (4 s^2)\n"
         "the peak's power over the variance s^2 of the residuals searched, and\n"
         "W = (fmax - fmin) sqrt(4 pi var(t)). It errs on the side of caution.\n"
         "Errors: analytic ones for uncorrelated noise, sigma_f = sqrt(6) s / (pi sqrt(N) A T),\n"
         "sigma_A = sqrt(2 / N) s, sigma_phase = sigma_A / (2 pi A) cycles, s the residuals'\n"
         "rms (weighted with errors); beside them the errors of the least-squares\n"
         "covariance, those times sqrt(D), D the residuals' correlation factor from the\n"
         "runs of one sign (a warning above 1.5), and with --mc the scatter of the refits.\n"
         "Each term names its strongest alias f + k w through the spectral window's\n"
         "strong maxima w (|k| <= 2), marked when within 10% of the chosen peak.\n"
         "Phases are those of A sin(2 pi (f (t - t0) + phase)), t0 the middle of the\n"
         "time span or --epoch.\n"
         "Warnings (text, the CSV's warnings column, JSON's \"warnings\"): window-term,\n"
         "unresolved, faded, moved, range-edge, nyquist-mirror, correlated; each says\n"
         "what to do.\n"
         "Exit status: 0 done, 1 a file that will not do, 2 a command line that will not.\n";
}

// report: the page of a prewhitening. It explains only what differs from prewhiten, namely the
// required -o and how --magnitudes shows in the page, and lists the shared options by name.
// Renaming one of those in prewhitenUsage means editing the list here too.
std::string reportUsage() {
  return "Usage: dftkit report DATA... -o REPORT.html [OPTIONS]\n"
         "Prewhitens a data file as prewhiten does and writes what it found as one HTML\n"
         "page that needs nothing beside it and no network: the amplitude spectrum of the\n"
         "data and after each term taken away, with the S/N limit, to zoom, pan and read\n"
         "at the cursor; the spectral window; the fold of each term; the table of terms,\n"
         "sortable and copyable as CSV or LaTeX; the settings and every warning.\n"
         "\n"
         "  -o, --output FILE  the page, written whole\n"
         "  --magnitudes       the values are magnitudes: amplitudes in mmag, folds brighter\n"
         "                     upwards\n"
         "  -h, --help         this text\n"
         "\n"
         "DATA (one file or several, each a set), the reading options (--observations,\n"
         "--time, --value, --error, --no-weights, --epoch, --set, --set-gap, --normalize)\n"
         "and the search's (--fmin, --fmax, --oversample, --count, --snr, --fap, --box,\n"
         "--resolution, --mc, --seed) are prewhiten's: 'dftkit prewhiten --help'.\n";
}

}  // namespace

// An empty optional stands for a command line that names no subcommand and gets the text for the
// whole program.
std::string usageText(std::optional<Subcommand> subcommand) {
  // This test has to come before the switch, because reading an empty optional with * is
  // undefined.
  if (!subcommand) return overallUsage();
  switch (*subcommand) {
    case Subcommand::Spectrum: return spectrumUsage();
    case Subcommand::Phase: return phaseUsage();
    case Subcommand::Peaks: return peaksUsage();
    case Subcommand::Amplitude: return amplitudeUsage();
    // The one help text made of two parts: usage and options first, then the formulas, warnings
    // and exit statuses.
    case Subcommand::Prewhiten: return prewhitenUsage() + prewhitenStatisticsText();
    case Subcommand::Report: return reportUsage();
  }
  // Reached by a value that has no case above. It gets empty text rather than an exception, and
  // the line also keeps control from running off the end of a function that must return a string.
  return "";
}

}  // namespace dft::kit
