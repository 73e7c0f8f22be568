// The options of a picture's page: --size, --dpi, --font-size and --title,
// taken alike by every subcommand that draws.
#pragma once

#include <string>

#include "dftkit/cli/command_line.h"
#include "dftkit/draw/figure_page.h"

namespace CLI {
class App;
}

namespace dft::kit {

/// Adds --size W,H (inches, or each with "in" or "cm"), --dpi N, --font-size
/// PT, --title TEXT and --unit U to `command`, each checked as it is read:
/// "--size 8.8cm" is refused with "--size: needs W,H ...".
void addFigureOptions(CLI::App& command, FigureOptions& figure);

/// Refuses, as a UsageError of `subcommand`, a page the picture cannot be
/// drawn on (pageGeometry's PageProblem), before any work is done.
void checkFigurePage(const FigureOptions& figure, const DefaultPage& page, ImageFormat format, Subcommand subcommand);

/// The unit of the values as read that the axes name: --unit, else `stated`
/// (the file's, SeriesReport::valueUnit); "" for none.
std::string figureUnit(const FigureOptions& figure, const std::string& stated);

/// The title asked for with --title, else the picture's own.
std::string figureTitle(const FigureOptions& figure, const std::string& ownTitle);

}  // namespace dft::kit
