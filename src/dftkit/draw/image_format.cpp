/*
 * Reads a path's extension to choose the picture format or to build a default output name; both go
 * through extensionPoint, so they agree on what counts as an extension.
 */
#include "dftkit/draw/image_format.h"

#include <cctype>
#include <string>

namespace dft::kit {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The position of the extension's point in the last path component, if any.
std::optional<std::size_t> extensionPoint(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t point = path.find_last_of('.');
  // A point at or before the name's start is no extension: "run.d/FASE" and ".svg" have none.
  if (point == std::string_view::npos || point <= nameStart) return std::nullopt;
  return point;
}

}  // namespace

std::optional<ImageFormat> formatFromPath(std::string_view path) {
  const std::optional<std::size_t> point = extensionPoint(path);
  if (!point) return std::nullopt;
  const std::string extension = lowerCase(path.substr(*point));
  if (extension == ".svg") return ImageFormat::Svg;
  if (extension == ".png") return ImageFormat::Png;
  if (extension == ".pdf") return ImageFormat::Pdf;
  return std::nullopt;
}

std::string defaultOutputPath(std::string_view input) {
  const std::optional<std::size_t> point = extensionPoint(input);
  return std::string(point ? input.substr(0, *point) : input) + ".png";
}

}  // namespace dft::kit
