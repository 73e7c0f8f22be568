// Room in memory made sure of before calling a library that ends the process,
// instead of failing, when it runs short part of the way.
#pragma once

#include <cstddef>

namespace dft::science {

/// Makes sure `bytes` can be had at this moment, or throws std::bad_alloc:
/// called before FFTW's planner (which asserts on a failed allocation) and
/// Cairo's rasteriser and PNG encoder (which jump into a frame that is gone),
/// so that a shortage ends as a std::bad_alloc the caller can report.
/// ensureMemoryRoom(1 << 20) returns at once on any machine with a megabyte free.
void ensureMemoryRoom(std::size_t bytes);

}  // namespace dft::science
