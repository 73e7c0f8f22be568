// The program's own reader and arithmetic end the run on a failure, with a
// report on standard error. dftkit calls them through this trap, which turns
// such an ending into a value so that dftkit can say what went wrong its own way.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace dft::kit {

/// Runs `action`. When it ends the run, the reason is returned ("invalid real"
/// from a statement failure's number, "log10: SING error" from the report of
/// any other ending) and the process goes on; nothing reaches standard error.
/// Returns none when `action` completes.
std::optional<std::string> runTrappingEnd(const std::function<void()>& action);

/// The reason line of a failure report: the text after "- " up to the line end.
/// "\r\nrun-time error F6103: READ(X)\r\n- invalid real\r\n" -> "invalid real".
std::string reportReason(const std::string& report);

}  // namespace dft::kit
