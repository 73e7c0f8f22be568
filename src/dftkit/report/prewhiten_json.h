// prewhiten's table as JSON, for scripts: the input, the search, the model's
// constants and every value of every term.
#pragma once

#include <string>

#include "dftkit/report/prewhiten_report.h"

namespace dft::kit {

/// One JSON object, ending in a line end:
/// {"input": {"name", "layout", "time_column", "value_column", "error_column"
/// (null: none), "errors_unasked", "used", "dropped", "time_reference"},
/// "epoch", "span", "weights", "search": {"fmin", "fmax", "step", "count",
/// "snr", "box"}, "zero_point": {"value", "error"}, "residual_rms",
/// "terms": [{"row": "f1", a key per termColumns() title, "mark"}],
/// "stop": {"reason": "count" | "snr" | "no room" | "term limit" |
/// "not converged", "text", "next": {"frequency", "amplitude", "snr", "fap"}
/// or null}}. Numbers are the
/// shortest that read back to the same double; a NaN is null.
std::string prewhitenJson(const PrewhitenRun& run);

}  // namespace dft::kit
