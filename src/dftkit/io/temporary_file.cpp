#include "dftkit/io/temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dftkit/io/output_error.h"

namespace dft::kit {
namespace {

constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};
constexpr std::size_t SUFFIX_LENGTH = 7;  // ".XXXXXX"

// What a signal handler may touch must live outside any object, and may only
// be a lock-free flag and a fixed buffer filled before the flag is set: the
// one piece of process-wide mutable state of the companion's io, by necessity.
struct SignalSlot {
  volatile sig_atomic_t armed = 0;
  char path[PATH_MAX] = {};
  struct sigaction previous[std::size(TERMINATION_SIGNALS)] = {};
  bool installed[std::size(TERMINATION_SIGNALS)] = {};
  bool inUse = false;
};

SignalSlot& slot() {
  static SignalSlot theSlot;
  return theSlot;
}

// Only async-signal-safe calls: the temporary goes, then the signal is raised
// again under its default action (restored by SA_RESETHAND) and unblocked.
void removeTemporaryAndDie(int signal) {
  removeTemporaryFileFromHandler();
  sigset_t own;
  ::sigemptyset(&own);
  ::sigaddset(&own, signal);
  ::raise(signal);
  ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
}

sigset_t terminationSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal : TERMINATION_SIGNALS) ::sigaddset(&set, signal);
  return set;
}

// Holds off the termination signals for one scope, on this thread (the only
// one running when a file is written).
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = terminationSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // Whether one of them came while held that will be acted on when the scope
  // ends: one the process had blocked already waits on, as it would have.
  bool oneCame() const {
    sigset_t pending;
    ::sigpending(&pending);
    for (int signal : TERMINATION_SIGNALS) {
      if (::sigismember(&pending, signal) == 1 && ::sigismember(&previous_, signal) == 0) return true;
    }
    return false;
  }

 private:
  sigset_t previous_;
};

void installHandlers(SignalSlot& current) {
  struct sigaction action {};
  action.sa_handler = removeTemporaryAndDie;
  action.sa_mask = terminationSet();
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // an unsigned flag for an int field
  for (std::size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    ::sigaction(TERMINATION_SIGNALS[i], nullptr, &current.previous[i]);
    current.installed[i] = current.previous[i].sa_handler != SIG_IGN;
    if (current.installed[i]) ::sigaction(TERMINATION_SIGNALS[i], &action, nullptr);
  }
}

void restoreHandlers(SignalSlot& current) {
  for (std::size_t i = 0; i < std::size(TERMINATION_SIGNALS); ++i) {
    if (current.installed[i]) ::sigaction(TERMINATION_SIGNALS[i], &current.previous[i], nullptr);
    current.installed[i] = false;
  }
}

[[noreturn]] void fail(const std::string& shownName, int error) {
  throw OutputError("cannot write " + shownName + ": " + std::strerror(error));
}

}  // namespace

void removeTemporaryFileFromHandler() {
  SignalSlot& current = slot();
  if (current.armed) ::unlink(current.path);
}

std::string temporaryPattern(const std::string& target) {
  const std::size_t nameStart = target.find_last_of('/') + 1;  // npos + 1 == 0
  const std::size_t room = NAME_MAX - SUFFIX_LENGTH;
  const std::size_t nameLength = std::min(target.size() - nameStart, room);
  return target.substr(0, nameStart + nameLength) + ".XXXXXX";
}

TemporaryFile::TemporaryFile(const std::string& target, const std::string& shownName) {
  SignalSlot& current = slot();
  if (current.inUse) throw OutputError("cannot write " + shownName + ": another file is being written");
  const std::string pattern = temporaryPattern(target);
  if (pattern.size() >= sizeof current.path) fail(shownName, ENAMETOOLONG);
  // The file is made and its name noted for the handler with the signals
  // held, so that a signal finds either no file or its whole name.
  const SignalsHeld held;
  std::memcpy(current.path, pattern.c_str(), pattern.size() + 1);
  descriptor_ = ::mkostemp(current.path, O_CLOEXEC);
  if (descriptor_ < 0) fail(shownName, errno);
  current.inUse = true;
  installHandlers(current);
  current.armed = 1;
}

TemporaryFile::~TemporaryFile() {
  SignalSlot& current = slot();
  const SignalsHeld held;
  if (descriptor_ >= 0) ::close(descriptor_);
  if (current.armed) ::unlink(current.path);
  current.armed = 0;
  restoreHandlers(current);
  current.inUse = false;
}

std::string TemporaryFile::path() const { return slot().path; }

int TemporaryFile::closeAndRenameOver(const std::string& target) {
  SignalSlot& current = slot();
  int error = ::close(descriptor_) == 0 ? 0 : errno;
  descriptor_ = -1;
  const SignalsHeld held;
  // A signal that came during the write is acted on as the scope ends, the
  // temporary still armed for removal: the target stays as it was.
  if (error || held.oneCame()) return error;
  if (::rename(current.path, target.c_str()) != 0) return errno;
  current.armed = 0;
  return 0;
}

}  // namespace dft::kit
