// The FITS reader on any bytes: the header checks, then cfitsio on what they
// passed, then the light curve's columns, read by name and by number. A
// refusal (InputError) ends an input normally; a crash, a sanitizer finding,
// an exception of another kind or columns of unequal length is a finding.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "dftkit/io/fits_series.h"
#include "dftkit/io/input_error.h"

namespace {

void readAs(const std::string& bytes, const dft::kit::ColumnChoice& choice) {
  try {
    const dft::kit::FitsRead read = dft::kit::readFitsSeries(bytes, "FUZZ.FITS", choice, std::nullopt);
    const dft::kit::ObservationColumns& columns = read.columns;
    if (columns.times.size() != columns.values.size()) std::abort();
    if (!columns.errors.empty() && columns.errors.size() != columns.times.size()) std::abort();
  } catch (const dft::kit::InputError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  readAs(bytes, dft::kit::ColumnChoice{});
  readAs(bytes, dft::kit::ColumnChoice{"1", "2", "", false});
  return 0;
}
