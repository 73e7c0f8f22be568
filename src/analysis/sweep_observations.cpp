#include "analysis/sweep_observations.h"

#include <new>

namespace dft {

bool KeptObservations::startChunk() {
  if (abandoned_) return false;
  try {
    chunks_.push_back(std::make_unique_for_overwrite<Sample[]>(chunkSize_));
    filledInLast_ = 0;
    return true;
  } catch (const std::bad_alloc&) {
    // The passes can still stream the file: give back what is kept and keep nothing.
    chunks_.clear();
    chunks_.shrink_to_fit();
    filledInLast_ = chunkSize_;
    abandoned_ = true;
    return false;
  }
}

}  // namespace dft
