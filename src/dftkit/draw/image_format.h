// The picture formats dftkit writes, told by the output name's extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dft::kit {

/// The picture formats, chosen by the output name's extension.
enum class ImageFormat { Svg, Png, Pdf };

/// The extension's format, in either case: "a/b.SVG" -> Svg; none for ".jpg"
/// or a name without extension.
std::optional<ImageFormat> formatFromPath(std::string_view path);

/// The picture's name when -o is not given: beside the input, its extension
/// replaced: "run/ESPECTRE.DAT" -> "run/ESPECTRE.png", "FASE" -> "FASE.png".
std::string defaultOutputPath(std::string_view input);

}  // namespace dft::kit
