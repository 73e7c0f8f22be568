// One run of a program as a child process, timed whole, for the benchmarks
// that measure the companion as a user runs it.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

/// The wall time of one run, its peak resident memory (the child's rusage
/// from wait4) and its exit status (-1 when a signal ended it).
struct ChildRun {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

/// Runs `program` with `arguments`, its standard output discarded.
inline ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments) {
  std::fflush(stdout);  // the child must not print the parent's buffered lines again
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  ChildRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
