// Free-form value reading: numbers anywhere in records, separated by blanks
// or commas, with null values, repeat counts and the slash.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "recordio/record_source.h"
#include "runtime/run_failure.h"

namespace dft {

/// The longest text one value may have: a longer one fails as an invalid
/// number (InvalidReal, InvalidInteger), or TextForNumber inside quotes.
inline constexpr int MAX_VALUE_TEXT = 259;
/// The longest text convertReal takes; a longer one is InvalidReal.
inline constexpr int MAX_REAL_TEXT = 100;

/// One target of a read: a 32-bit float or a signed 32-bit integer to fill,
/// or, for the companion's double precision, a 64-bit double (the same syntax
/// without the rounding to 32 bits). A target that receives no value keeps
/// what it held.
struct FreeTarget {
  std::variant<float*, std::int32_t*, double*> variable;
  static FreeTarget real(float& target) { return {&target}; }
  static FreeTarget real(double& target) { return {&target}; }
  static FreeTarget integer(std::int32_t& target) { return {&target}; }
};

/// Fills `targets` in order from `source` and leaves it at the start of the
/// record after the last one used. Fails through failStatement(Read, ...).
/// "12.5, 3.7 99" into two reals gives 12.5 and 3.7; 99 is skipped.
void readFreeForm(RecordSource& source, std::span<const FreeTarget> targets);

/// A conversion's outcome: the value, or the failure it must be reported as.
template <typename T>
struct Converted {
  T value{};
  std::optional<FailureNumber> failure;
};

/// The real a value text names, rounded decimal -> 64-bit -> 32-bit:
/// "1.5+3" -> 1500, "3.5-2" -> 0.035, "." -> 0; "..5" -> SecondPoint,
/// "1..5" and "1.5x" -> InvalidReal, "1e39" -> RealOutOfRange.
Converted<float> convertReal(std::string_view text);

/// The same text as the nearest 64-bit double, by the same grammar and the
/// same 18 significant digits: "2459000.123456789" -> 2459000.123456789,
/// "1.5D300" -> 1.5e300, "1e39" -> 1e39; "1e309" -> RealOutOfRange.
Converted<double> convertDouble(std::string_view text);

/// The integer a value text names: "+200" -> 200, "16#C8" -> 200, "#C8" -> 200,
/// "16#FFFFFFFF" -> -1, "2147483648" -> IntegerOverflow, "2E2" -> InvalidInteger.
Converted<std::int32_t> convertInteger(std::string_view text);

}  // namespace dft
