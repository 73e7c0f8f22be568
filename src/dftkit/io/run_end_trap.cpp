/*
 * Gives the reason a trapped run ended, from the failure itself when the trap caught one and
 * otherwise cut out of the report's text.
 */
#include "dftkit/io/run_end_trap.h"

#include "runtime/run_failure.h"

namespace dft::kit {

std::string reportReason(const std::string& report) {
  const std::size_t mark = report.find("\n- ");
  if (mark == std::string::npos) return "unreadable value";
  const std::size_t start = mark + 3;
  // In "\n- invalid real\r\n" the cut stops before the "\r"; a report ending without one gives all
  // that remains.
  const std::size_t end = report.find_first_of("\r\n", start);
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<std::string> runTrappingEnd(const std::function<void()>& action) {
  std::optional<CaughtRunEnd> caught = catchRunEnd(action);
  if (!caught) return std::nullopt;
  if (caught->failure) return std::string(failureReason(*caught->failure));
  return reportReason(caught->report);
}

}  // namespace dft::kit
