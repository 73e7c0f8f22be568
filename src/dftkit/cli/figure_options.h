// The options of a picture's page: --size, --dpi, --font-size and --title,
// taken alike by every subcommand that draws.
#pragma once

#include <optional>
#include <string>

#include "dftkit/draw/figure_page.h"

namespace CLI {
class App;
}

namespace dft::kit {

/// Adds --size W,H (inches, or each with "in" or "cm"), --dpi N, --font-size
/// PT, --title TEXT and --unit U to `command`, each checked as it is read:
/// "--size 8.8cm" is refused with "--size: needs W,H ...".
void addFigureOptions(CLI::App& command, FigureOptions& figure);

/// Adds prewhiten's --fold first|all: the first term's fold alone (the
/// default), or a fold for every term.
void addFoldOption(CLI::App& command, FigureOptions& figure);

/// Why the picture cannot be drawn on the page asked for (pageGeometry's
/// PageProblem), told before any work is done; none when it can.
std::optional<std::string> figurePageProblem(const FigureOptions& figure, const DefaultPage& page, ImageFormat format);

/// The unit of the values as read that the axes name: --unit, else `stated`
/// (the file's, SeriesReport::valueUnit); "" for none.
std::string figureUnit(const FigureOptions& figure, const std::string& stated);

/// The title asked for with --title, else the picture's own.
std::string figureTitle(const FigureOptions& figure, const std::string& ownTitle);

}  // namespace dft::kit
