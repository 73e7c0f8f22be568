// JSON text that always parses. A file name, an id or a quoted input line
// may hold bytes that are not UTF-8, which JSON cannot carry; nlohmann would
// throw on them, so each is written as U+FFFD, the replacement character.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace dft::kit {

/// `value` as JSON text (on one line, or indented by `indent`), every byte
/// that is not part of valid UTF-8 replaced by U+FFFD:
/// jsonText(nlohmann::json("caf\xE9")) == "\"caf\xEF\xBF\xBD\"".
template <class Json>
std::string jsonText(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace dft::kit
