// The codes of decideTrig this processor runs, read from its feature bits
// (cpuid, and xgetbv for the registers the system saves), not from the
// program's own dispatch: a dispatch that picked too narrow a code would
// otherwise hide the codes it left out from the comparisons.
#pragma once

#include <cpuid.h>

#include <cstdint>
#include <vector>

#include "analysis/double_trig.h"

namespace dft::processor_codes {

inline std::uint64_t savedRegisterStates() {
  std::uint32_t low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

/// Baseline first, then AVX2 and AVX-512 where the processor and the system
/// support them (AVX2 and AVX-512 also need BMI2).
inline std::vector<TrigCode> runnableTrigCodes() {
  std::vector<TrigCode> codes{TrigCode::Baseline};
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return codes;
  const std::uint64_t states = savedRegisterStates();
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return codes;
  const bool avx2 = (b & bit_AVX2) != 0 && (b & bit_BMI2) != 0 && (states & 0x6U) == 0x6U;
  const bool avx512 = avx2 && (b & bit_AVX512F) != 0 && (states & 0xE6U) == 0xE6U;
  if (avx2) codes.push_back(TrigCode::Avx2);
  if (avx512) codes.push_back(TrigCode::Avx512);
  return codes;
}

}  // namespace dft::processor_codes
