/*
 * Links picture formats and file names: an extension selects the format, and an input's name
 * yields a PNG name beside it.
 */
#include "dftkit/draw/image_format.h"

#include <string>

#include "dftkit/io/file_extension.h"

namespace dft::kit {

std::optional<ImageFormat> formatFromPath(std::string_view path) {
  const std::string extension = lowerExtension(path);
  if (extension == "svg") return ImageFormat::Svg;
  if (extension == "png") return ImageFormat::Png;
  if (extension == "pdf") return ImageFormat::Pdf;
  return std::nullopt;
}

std::string defaultOutputPath(std::string_view input) {
  // Without an extension the whole name stays and ".png" is appended.
  const std::optional<std::size_t> point = extensionPoint(input);
  return std::string(point ? input.substr(0, *point) : input) + ".png";
}

}  // namespace dft::kit
