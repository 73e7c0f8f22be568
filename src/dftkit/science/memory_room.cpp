/*
 * Probes the heap with one trial block, freed at once, so nothing stays reserved.
 */
#include "dftkit/science/memory_room.h"

#include <cstdlib>
#include <new>

namespace dft::science {

void ensureMemoryRoom(std::size_t bytes) {
  void* room = std::malloc(bytes);
  if (!room) throw std::bad_alloc();
  std::free(room);
}

}  // namespace dft::science
