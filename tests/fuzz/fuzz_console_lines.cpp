// The console's line reading on piped input: text fields and counts read in
// turn until the input ends. When only text fields are read from an input
// without Ctrl-Z and NUL bytes, every field must be the start of its line.
#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "recordio/console.h"

namespace {

constexpr unsigned READS = 10000;

// The lines of a piped input as the text fields see them: split at LF, each
// line's characters ending at its first CR. A last line without LF gets one
// when the request that reads it is short; when it ends exactly where a
// full 132-byte request ends, the line goes on in the next request, which
// yields nothing: the input ends inside that line.
std::vector<std::string> fieldLines(std::string_view input) {
  if (!input.empty() && input.back() != '\n' && input.size() % dft::CONSOLE_RECORD_SIZE == 0) {
    input.remove_suffix(input.size() - (input.rfind('\n') + 1));
  }
  std::vector<std::string> lines;
  while (!input.empty()) {
    std::size_t lf = std::min(input.find('\n'), input.size());
    std::string_view line = input.substr(0, lf);
    lines.emplace_back(line.substr(0, std::min(line.find('\r'), line.size())));
    input.remove_prefix(std::min(lf + 1, input.size()));
  }
  return lines;
}

int fieldLength(unsigned step) { return step % 3 == 0 ? 1 : step % 3 == 1 ? 12 : 79; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dft;
  if (size == 0) return 0;
  // The first byte chooses the order of the reads (a set bit: a count); the
  // rest is the input.
  const unsigned choice = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool modelled = choice == 0 && input.find('\x1A') == std::string_view::npos && input.find('\0') == std::string_view::npos;
  const std::vector<std::string> lines = modelled ? fieldLines(input) : std::vector<std::string>{};

  const std::string& path = fuzz::inputFile(data + 1, size - 1);
  int inputFd = ::open(path.c_str(), O_RDONLY);
  int outputFd = ::open("/dev/null", O_WRONLY);
  unsigned step = 0;
  {
    Console console(inputFd, outputFd, false, false, false);
    fuzz::untilRunEnds([&] {
      for (; step < READS; ++step) {
        console.writeText("NUMERO DE DADES?");
        if ((choice >> (step % 8)) & 1) {
          std::int32_t count = 0;
          console.readInteger(count);
          continue;
        }
        const int length = fieldLength(step);
        std::string field = console.readText(length);
        if (field.size() != static_cast<std::size_t>(length)) std::abort();
        if (field.find_first_of("\r\n") != std::string::npos) std::abort();
        if (modelled) {
          // A field is the line's first characters, padded with blanks.
          if (step >= lines.size()) std::abort();
          std::string line = lines[step].substr(0, static_cast<std::size_t>(length));
          line.resize(static_cast<std::size_t>(length), ' ');
          if (field != line) std::abort();
        }
      }
    });
  }
  // Reading text fields only, the input ends after its last line, not before.
  if (modelled && step != std::min<std::size_t>(lines.size(), READS)) std::abort();
  ::close(inputFd);
  ::close(outputFd);
  return 0;
}
