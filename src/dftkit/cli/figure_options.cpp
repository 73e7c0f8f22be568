/*
 * Binds a drawing command's options to one FigureOptions that the caller owns, then answers
 * questions about it once parsing is over. The parser keeps references to that struct, so it must
 * outlive the parse. Validators refuse bad text before it is stored; figurePageProblem then tries
 * the settings together, and the unit and title helpers fall back on values the caller supplies.
 */
#include "dftkit/cli/figure_options.h"

#include <CLI/CLI.hpp>

#include <optional>

#include "dftkit/cli/option_checks.h"

namespace dft::kit {

void addFigureOptions(CLI::App& command, FigureOptions& figure) {
  command
      .add_option_function<std::string>("--size",
                                        [&figure](const std::string& text) {
                                          // The check below has already passed this same text when
                                          // the callback runs, so the optional holds a pair and is
                                          // dereferenced untested.
                                          const auto size = parseFigureSize(text);
                                          figure.widthInches = size->first;
                                          figure.heightInches = size->second;
                                        })
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            if (parseFigureSize(text)) return "";
            return "needs W,H: two positive numbers in inches, or each with in or cm (8.8cm,6cm), not '" + text + "'";
          },
          ""));
  command.add_option("--dpi", figure.dpi)->check(numberAbove(0, false, "a positive number of pixels per inch"));
  command.add_option("--font-size", figure.fontSize)->check(numberAbove(MIN_FONT_POINTS, true, "a size of at least 4 points"));
  command.add_option("--title", figure.title);
  command.add_option("--plot-fmin", figure.plotFmin)->check(numberAbove(0, true, "a frequency of at least 0"));
  command.add_option("--plot-fmax", figure.plotFmax)->check(numberAbove(0, false, "a positive frequency"));
  // Empty text is refused because figureUnit reads an empty unit as no --unit given.
  command.add_option("--unit", figure.unit)->check(CLI::Validator(
      [](std::string& text) -> std::string { return text.empty() ? "needs a unit's name, as \"e-/s\"" : ""; }, ""));
}

void addFoldOption(CLI::App& command, FigureOptions& figure) {
  command.add_option_function<std::string>("--fold", [&figure](const std::string& which) { figure.foldAll = which == "all"; })
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text == "first" || text == "all" ? "" : "needs first or all, not '" + text + "'";
          },
          ""));
}

std::optional<std::string> figurePageProblem(const FigureOptions& figure, const DefaultPage& page, ImageFormat format) {
  try {
    // Called only for its exception: the geometry is dropped, and anything other than a
    // PageProblem goes on to the caller.
    pageGeometry(figure, page, format);
  } catch (const PageProblem& problem) {
    return problem.what();
  }
  return std::nullopt;
}

std::string figureUnit(const FigureOptions& figure, const std::string& stated) {
  return figure.unit.empty() ? stated : figure.unit;
}

// Only an unset title gives way to ownTitle; one set to empty text is kept.
std::string figureTitle(const FigureOptions& figure, const std::string& ownTitle) {
  return figure.title.value_or(ownTitle);
}

}  // namespace dft::kit
