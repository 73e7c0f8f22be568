#include "dftkit/cli/option_checks.h"

#include <CLI/CLI.hpp>

#include <optional>

#include "dftkit/io/checked_number.h"

namespace dft::kit {

// CLI11 puts the option's name in front of the text.
CLI::Validator numberAbove(double bound, bool orEqual, const std::string& what) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::optional<double> value = finiteNumber(text);
        if (value && (*value > bound || (orEqual && *value == bound))) return "";
        return "needs " + what + ", not '" + text + "'";
      },
      "");
}

}  // namespace dft::kit
