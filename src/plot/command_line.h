// dftplot's command line: a subcommand, an input file and its options.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dft::plot {

enum class Subcommand { Spectrum, Phase, Peaks };

/// The picture formats, chosen by the output name's extension.
enum class ImageFormat { Svg, Png, Pdf };

/// The extension's format, in either case: "a/b.SVG" -> Svg; none for ".jpg"
/// or a name without extension.
std::optional<ImageFormat> formatFromPath(std::string_view path);

/// The picture's name when -o is not given: beside the input, its extension
/// replaced: "run/ESPECTRE.DAT" -> "run/ESPECTRE.png", "FASE" -> "FASE.png".
std::string defaultOutputPath(std::string_view input);

inline constexpr std::size_t DEFAULT_TOP = 5;

/// Everything one run needs.
struct Options {
  std::optional<Subcommand> subcommand;  ///< none for a plain "dftplot --help"
  bool help = false;
  std::string input;
  std::string output;  ///< the picture (spectrum, phase)
  ImageFormat format = ImageFormat::Png;
  std::optional<double> period;  ///< days, for the phase picture's title
  bool invertY = false;
  std::size_t top = DEFAULT_TOP;  ///< peaks listed or marked
};

/// A command line dftplot cannot run; the text says what is wrong.
class UsageError : public std::runtime_error {
 public:
  UsageError(const std::string& what, std::optional<Subcommand> subcommand)
      : std::runtime_error(what), subcommand_(subcommand) {}
  std::optional<Subcommand> subcommand() const { return subcommand_; }

 private:
  std::optional<Subcommand> subcommand_;
};

/// Parses the arguments after the program name; throws UsageError.
/// {"phase", "FASE.DAT", "--period", "11.21", "-o", "f.svg"} gives the phase
/// subcommand, period 11.21 and an SVG picture f.svg.
Options parseCommandLine(std::span<const std::string_view> arguments);

/// The --help text of a subcommand, or of dftplot as a whole.
std::string usageText(std::optional<Subcommand> subcommand);

/// The subcommand's name as typed: Subcommand::Peaks -> "peaks".
std::string_view subcommandName(Subcommand subcommand);

}  // namespace dft::plot
