// The texts the interactive report's page embeds, compiled into the program
// at build time (cmake/embed_text.cmake): the page's own script and style,
// and the plotting library with its licence when the build found it.
#pragma once

#include <string_view>

namespace dft::kit {

/// The plotting library's script (uPlot's IIFE build, which defines the
/// global uPlot), its style sheet and its licence text; all three empty when
/// the build was configured without the library (plottingLibraryEmbedded()).
std::string_view plottingLibraryScript();
std::string_view plottingLibraryStyle();
std::string_view plottingLibraryLicence();

/// The page's own script (report_page.js) and style (report_page.css).
std::string_view reportPageScript();
std::string_view reportPageStyle();

/// Whether this build holds the plotting library, so that a report can be made.
inline bool plottingLibraryEmbedded() { return !plottingLibraryScript().empty(); }

}  // namespace dft::kit
