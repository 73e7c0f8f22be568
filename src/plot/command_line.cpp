/*
 * Turns dftplot's arguments into a filled Options, or throws UsageError carrying the subcommand,
 * if known by then, so that the caller can point to the right help text. parseCommandLine fixes
 * the subcommand from the first argument, because the legal options depend on it, then steps an
 * ArgumentWalk over the rest and hands each option to takeOption. The picture's name and format
 * are settled only after the last argument, since the default name comes from the input file. No
 * file is opened here; paths are handled as plain text.
 */
#include "plot/command_line.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace dft::plot {
namespace {

// Matches exactly, case included. The names must stay the same as those subcommandName returns,
// which are printed back to the user as something to type.
std::optional<Subcommand> subcommandFromName(std::string_view name) {
  if (name == "spectrum") return Subcommand::Spectrum;
  if (name == "phase") return Subcommand::Phase;
  if (name == "peaks") return Subcommand::Peaks;
  return std::nullopt;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // The cast matters: std::tolower is undefined for the negative values a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The position of the extension's point in the last path component, if any.
std::optional<std::size_t> extensionPoint(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t point = path.find_last_of('.');
  // A point at the very start of the name is no extension, so ".svg" and "a/.svg" have none. The
  // same test drops a point in a directory: in "a.b/FASE" the point is at 1 and the name starts at
  // 4.
  if (point == std::string_view::npos || point <= nameStart) return std::nullopt;
  return point;
}

double parsePeriod(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so comparing `end` refuses "11.21d". It
  // also accepts "inf" and "nan", which is why isfinite is tested.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) {
    throw UsageError("--period needs a positive number of days, not '" + std::string(text) + "'", Subcommand::Phase);
  }
  return value;
}

std::size_t parseTop(std::string_view text, Subcommand subcommand) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With an unsigned target from_chars takes no minus sign, so "-3" fails at once; "5.5" stops at
  // the point, and a number too large for size_t comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    throw UsageError("--top needs a whole number of at least 1, not '" + std::string(text) + "'", subcommand);
  }
  return value;
}

// Walks the arguments of one subcommand; an option's value follows it as the
// next argument or after '=' in the same one.
class ArgumentWalk {
 public:
  ArgumentWalk(std::span<const std::string_view> arguments, Subcommand subcommand)
      : arguments_(arguments), subcommand_(subcommand) {}

  bool done() const { return next_ >= arguments_.size(); }

  // The next argument, split at '=' when it is a long option with a value.
  std::string_view take() {
    std::string_view argument = arguments_[next_++];
    // Cleared on each call; otherwise in "--top=3 -o f.svg" the option -o would pick up the 3.
    hasInlineValue_ = false;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string_view::npos) {
        hasInlineValue_ = true;
        inlineValue_ = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
      }
    }
    return argument;
  }

  // Call after take() has returned `option`. Without an inline value it consumes the next argument
  // whatever it looks like, so "--period -3" reaches parsePeriod and is refused there as not
  // positive.
  std::string_view valueOf(std::string_view option) {
    if (hasInlineValue_) return inlineValue_;
    if (done()) throw UsageError(std::string(option) + " needs a value", subcommand_);
    return arguments_[next_++];
  }

  // Flags call this so that "--help=x" is an error instead of silently losing its value.
  void refuseValue(std::string_view option) const {
    if (hasInlineValue_) throw UsageError(std::string(option) + " takes no value", subcommand_);
  }

 private:
  // Views only: the caller's array and the characters behind it must outlive the walk.
  std::span<const std::string_view> arguments_;
  Subcommand subcommand_;
  std::size_t next_ = 0;
  // Describes the argument last taken; inlineValue_ has a meaning only while this is true.
  bool hasInlineValue_ = false;
  std::string_view inlineValue_;
};

// Both the acceptance of -o and the settling of a picture name hang on this, so peaks refuses -o
// and keeps its output empty.
bool takesPicture(Subcommand subcommand) { return subcommand != Subcommand::Peaks; }

// Needs options.subcommand to be set. An option that exists but does not belong to the subcommand
// falls through to the "unknown option" error, such as --period with spectrum. When an option is
// repeated, the last value wins.
void takeOption(Options& options, ArgumentWalk& walk, std::string_view option) {
  const Subcommand subcommand = *options.subcommand;
  if (option == "-h" || option == "--help") {
    walk.refuseValue(option);
    options.help = true;
  } else if ((option == "-o" || option == "--output") && takesPicture(subcommand)) {
    options.output = walk.valueOf(option);
  } else if (option == "--top") {
    options.top = parseTop(walk.valueOf(option), subcommand);
  } else if (option == "--period" && subcommand == Subcommand::Phase) {
    options.period = parsePeriod(walk.valueOf(option));
  } else if (option == "--invert-y" && subcommand == Subcommand::Phase) {
    walk.refuseValue(option);
    options.invertY = true;
  } else {
    throw UsageError("unknown option '" + std::string(option) + "' for " + std::string(subcommandName(subcommand)),
                     subcommand);
  }
}

// 3. The picture's name and format, once everything is read.
void settleOutput(Options& options) {
  const Subcommand subcommand = *options.subcommand;
  if (!takesPicture(subcommand)) return;
  // Must run after all arguments are read, because the input may come after the options.
  if (options.output.empty()) options.output = defaultOutputPath(options.input);
  const std::optional<ImageFormat> format = formatFromPath(options.output);
  if (!format) {
    throw UsageError("cannot tell the picture format of '" + options.output + "': name it .svg, .png or .pdf",
                     subcommand);
  }
  options.format = *format;
}

}  // namespace

std::string_view subcommandName(Subcommand subcommand) {
  switch (subcommand) {
    case Subcommand::Spectrum: return "spectrum";
    case Subcommand::Phase: return "phase";
    case Subcommand::Peaks: return "peaks";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::optional<ImageFormat> formatFromPath(std::string_view path) {
  const std::optional<std::size_t> point = extensionPoint(path);
  if (!point) return std::nullopt;
  // The point stays part of the extension, hence the point in the names compared below.
  const std::string extension = lowerCase(path.substr(*point));
  if (extension == ".svg") return ImageFormat::Svg;
  if (extension == ".png") return ImageFormat::Png;
  if (extension == ".pdf") return ImageFormat::Pdf;
  return std::nullopt;
}

std::string defaultOutputPath(std::string_view input) {
  const std::optional<std::size_t> point = extensionPoint(input);
  // Only the last extension goes: "x.tar.gz" becomes "x.tar.png".
  return std::string(point ? input.substr(0, *point) : input) + ".png";
}

Options parseCommandLine(std::span<const std::string_view> arguments) {
  Options options;
  // 1. The subcommand, or help for dftplot as a whole.
  if (arguments.empty()) throw UsageError("a subcommand is needed: spectrum, phase or peaks", std::nullopt);
  // Help for the whole program is recognised only as the first argument; later on it belongs to
  // the subcommand.
  if (arguments[0] == "-h" || arguments[0] == "--help") {
    options.help = true;
    return options;
  }
  options.subcommand = subcommandFromName(arguments[0]);
  if (!options.subcommand) {
    throw UsageError("unknown subcommand '" + std::string(arguments[0]) + "': use spectrum, phase or peaks",
                     std::nullopt);
  }
  // 2. Options anywhere, one input file; "--" ends the options.
  const Subcommand subcommand = *options.subcommand;
  ArgumentWalk walk(arguments.subspan(1), subcommand);
  bool optionsEnded = false;
  bool haveInput = false;
  while (!walk.done()) {
    const std::string_view argument = walk.take();
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      takeOption(options, walk, argument);
    } else if (haveInput) {
      throw UsageError("only one input file is taken; '" + std::string(argument) + "' is one too many", subcommand);
    } else {
      options.input = argument;
      haveInput = true;
    }
  }
  // Help comes before the check for an input, so "phase --help" works without a file. The loop has
  // still run to the end, so a bad option beside --help is reported as an error.
  if (options.help) return options;
  // An empty argument counts as an input in the loop, so emptiness is tested as well.
  if (!haveInput || options.input.empty()) throw UsageError("the input file is missing", subcommand);
  settleOutput(options);
  return options;
}

// The texts are written by hand: a change to the options in takeOption, to the formats in
// formatFromPath or to DEFAULT_TOP, quoted here as 5, has to be repeated in them.
std::string usageText(std::optional<Subcommand> subcommand) {
  if (!subcommand) {
    return "Usage: dftplot SUBCOMMAND FILE [OPTIONS]\n"
           "Pictures and peaks of the files the dftperiod dialogue writes.\n"
           "\n"
           "  spectrum FILE [-o OUT] [--top K]   power and spectral window against frequency\n"
           "  phase FILE [-o OUT] [--period P] [--invert-y]\n"
           "                                     value against phase over two cycles\n"
           "  peaks FILE [--top K]               table of the K strongest peaks and their aliases\n"
           "\n"
           "OUT ends in .svg, .png or .pdf; without -o the picture is FILE's name with .png.\n"
           "'dftplot SUBCOMMAND --help' tells more.\n";
  }
  switch (*subcommand) {
    case Subcommand::Spectrum:
      return "Usage: dftplot spectrum FILE [-o OUT] [--top K]\n"
             "Draws the power of a spectrum file against frequency (cycles per day), with the\n"
             "spectral window in a second panel below on the same axis, and marks the K\n"
             "strongest peaks (default 5) with their periods in days.\n"
             "\n"
             "  -o, --output OUT   the picture: .svg, .png or .pdf (default: FILE's name with .png)\n"
             "  --top K            how many peaks to mark\n"
             "  -h, --help         this text\n";
    case Subcommand::Phase:
      return "Usage: dftplot phase FILE [-o OUT] [--period P] [--invert-y]\n"
             "Draws the values of a phase file against phase over two cycles, phase 0 to 2,\n"
             "each observation twice.\n"
             "\n"
             "  -o, --output OUT   the picture: .svg, .png or .pdf (default: FILE's name with .png)\n"
             "  --period P         the folding period in days, shown in the title\n"
             "  --invert-y         values grow downwards, as magnitudes do\n"
             "  -h, --help         this text\n";
    case Subcommand::Peaks:
      return "Usage: dftplot peaks FILE [--top K]\n"
             "Lists the K strongest local maxima of the power of a spectrum file (default 5):\n"
             "frequency, period, power, window, and the period and its error rounded as the\n"
             "dialogue reports them. A peak whose distance in frequency to a stronger one lies\n"
             "within one grid step of a strong maximum of the spectral window is marked as a\n"
             "possible alias of it.\n"
             "\n"
             "  --top K            how many peaks to list\n"
             "  -h, --help         this text\n";
  }
  return "";
}

}  // namespace dft::plot
