// Which Python interpreter can run astropy, for the benchmarks that time it
// beside the companion.
#pragma once

#include <cstdlib>
#include <string>

namespace dft::bench {

/// Debian's own interpreter first, where python3-astropy installs; then the
/// one on PATH. Gives its name, or "" when neither imports astropy.timeseries.
inline std::string pythonWithAstropy() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import astropy.timeseries' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

}  // namespace dft::bench
