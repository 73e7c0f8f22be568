// A table's numbers read at the speed of the library's own conversion, by
// the companion's one grammar of reals.
#pragma once

#include <string_view>

#include "recordio/free_form_reader.h"

namespace dft::kit {

/// What convertDouble gives for `text`, bit for bit and failure for failure,
/// quicker for the plain decimals tables hold ("-12.5", "2459000.1234567",
/// "3e-5"): those go to std::from_chars, correctly rounded as convertDouble
/// is, and every other text ("1.5D3", "+2", "1.5-3", ".", digits past the
/// 18th, a range error) to convertDouble itself.
/// doubleFromText("2459000.123456789").value == 2459000.123456789.
Converted<double> doubleFromText(std::string_view text);

}  // namespace dft::kit
