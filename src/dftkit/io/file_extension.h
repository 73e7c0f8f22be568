// A file name's extension, the one rule by which a name chooses a format.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dft::kit {

/// The position of the extension's point in the last path component, if any:
/// "run/E.DAT" -> 5; none for "run.d/E", ".png" (a hidden name) and "E".
std::optional<std::size_t> extensionPoint(std::string_view path);

/// The extension without its point, in lower case, so that a name chooses
/// the same format in any case: "S.JSONL" -> "jsonl", "a/b.Svg" -> "svg";
/// "" when the name has none.
std::string lowerExtension(std::string_view path);

}  // namespace dft::kit
