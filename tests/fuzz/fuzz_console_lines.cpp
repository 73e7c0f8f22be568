// The console's line reading on piped input: text fields and counts read in
// turn until the input ends.
#include <fcntl.h>

#include "fuzz_support.h"
#include "recordio/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dft;
  fuzz::prepareProcess();
  if (size == 0) return 0;
  // The first byte chooses the order of the reads; the rest is the input.
  const unsigned choice = data[0];
  const std::string& path = fuzz::inputFile(data + 1, size - 1);
  int input = ::open(path.c_str(), O_RDONLY);
  int output = ::open("/dev/null", O_WRONLY);
  {
    Console console(input, output, false, false, false);
    fuzz::untilRunEnds([&] {
      for (unsigned step = 0; step < 10000; ++step) {
        console.writeText("NUMERO DE DADES?");
        if ((choice >> (step % 8)) & 1) {
          std::int32_t count = 0;
          console.readInteger(count);
        } else {
          int length = step % 2 ? 12 : 1;
          if (console.readText(length).size() != static_cast<std::size_t>(length)) std::abort();
        }
      }
    });
  }
  ::close(input);
  ::close(output);
  return 0;
}
