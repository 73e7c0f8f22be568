#include "plot/run_end_trap.h"

#include <unistd.h>

#include <cstdio>

#include "recordio/run_failure.h"

namespace dft::plot {
namespace {

// Thrown by the process end while the trap is set; carries nothing, since the
// report has already been written.
struct RunEnded {};

[[noreturn]] void throwRunEnded(int) { throw RunEnded{}; }

// Standard error goes to a scratch file while the trap is set, and comes back
// when it is lifted, also when an exception leaves the action.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    std::fflush(stderr);
    scratch_ = std::tmpfile();
    saved_ = ::dup(STDERR_FILENO);
    if (scratch_ && saved_ >= 0) ::dup2(::fileno(scratch_), STDERR_FILENO);
    setProcessEndForTesting(throwRunEnded);
  }

  ~StandardErrorCapture() {
    setProcessEndForTesting(nullptr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
    if (scratch_) std::fclose(scratch_);
  }

  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  std::string captured() const {
    std::string text;
    if (!scratch_) return text;
    std::rewind(scratch_);
    char block[512];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, scratch_)) > 0) text.append(block, count);
    return text;
  }

 private:
  std::FILE* scratch_ = nullptr;
  int saved_ = -1;
};

}  // namespace

std::string reportReason(const std::string& report) {
  const std::size_t mark = report.find("\n- ");
  if (mark == std::string::npos) return "unreadable value";
  const std::size_t start = mark + 3;
  const std::size_t end = report.find_first_of("\r\n", start);
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<std::string> runTrappingEnd(const std::function<void()>& action) {
  StandardErrorCapture capture;
  try {
    action();
  } catch (const RunEnded&) {
    return reportReason(capture.captured());
  }
  return std::nullopt;
}

}  // namespace dft::plot
