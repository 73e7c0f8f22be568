// The observations of one pass over the data file, kept in memory for the
// passes after it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "analysis/series.h"

namespace dft {

/// Observations in read order, 8 bytes each, in chunks of a fixed size: memory
/// grows one chunk at a time, with no reallocation that would hold two copies.
/// KeptObservations kept(2); kept.keep({1, 2}); kept.keep({3, 4}); kept.keep({5, 6})
/// leaves kept.chunk(1) holding the one sample {5, 6}.
class KeptObservations {
 public:
  static constexpr std::size_t DEFAULT_CHUNK_SIZE = 65536;

  explicit KeptObservations(std::size_t chunkSize = DEFAULT_CHUNK_SIZE) : chunkSize_(chunkSize) {}

  /// Keeps one more observation. When memory runs out, everything kept is
  /// released, nothing more is kept, and abandoned() tells it.
  void keep(const Sample& sample) {
    if (__builtin_expect(filledInLast_ == chunkSize_, 0) && !startChunk()) return;
    chunks_.back()[filledInLast_++] = sample;
  }

  bool abandoned() const { return abandoned_; }
  std::size_t size() const { return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunkSize_ + filledInLast_; }
  std::size_t chunkCount() const { return chunks_.size(); }
  /// Chunk `index` in order; every chunk but the last is full.
  std::span<const Sample> chunk(std::size_t index) const {
    return {chunks_[index].get(), index + 1 == chunks_.size() ? filledInLast_ : chunkSize_};
  }

 private:
  bool startChunk();

  std::size_t chunkSize_;
  std::vector<std::unique_ptr<Sample[]>> chunks_;
  std::size_t filledInLast_ = chunkSize_;  // as if a full chunk were last: the first keep starts one
  bool abandoned_ = false;
};

}  // namespace dft
