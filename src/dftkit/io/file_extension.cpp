/*
 * Locates the point that opens the extension in a path's last component, and lowerExtension builds
 * its lower-case text from that position alone.
 */
#include "dftkit/io/file_extension.h"

#include <cctype>

namespace dft::kit {

std::optional<std::size_t> extensionPoint(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t point = path.find_last_of('.');
  // In "run.d/E" the point at 3 lies before nameStart 6; in ".png" both are 0.
  if (point == std::string_view::npos || point <= nameStart) return std::nullopt;
  return point;
}

std::string lowerExtension(std::string_view path) {
  const std::optional<std::size_t> point = extensionPoint(path);
  if (!point) return "";
  std::string extension(path.substr(*point + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace dft::kit
