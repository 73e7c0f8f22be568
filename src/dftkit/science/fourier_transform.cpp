#include "dftkit/science/fourier_transform.h"

#include <fftw3.h>

#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "dftkit/science/library_abort.h"
#include "dftkit/science/memory_room.h"

namespace dft::science {
namespace {

// More than an estimated plan of one length takes besides its tables, with
// margin for what other threads take meanwhile.
constexpr std::size_t PLANNER_ROOM = 16u << 20;

// FFTW's planner keeps global state: one plan is made or destroyed at a time,
// whichever thread asks.
std::mutex& plannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

FourierTransform::FourierTransform(std::size_t length) : length_(length), data_(nullptr), plan_(nullptr) {
  // FFTW counts in int.
  if (length == 0 || length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("a Fourier transform of " + std::to_string(length) + " values");
  }
  // fftw_malloc aligns the buffer for the vector codelets the plan picks.
  data_ = static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * length));
  if (!data_) throw std::bad_alloc();
  auto* buffer = reinterpret_cast<fftw_complex*>(data_);
  {
    const std::lock_guard<std::mutex> lock(plannerLock());
    // The planner aborts the process when an allocation of its own fails:
    // the room for its twiddle tables and plans is made sure of first, which
    // makes that rare; the mark lets the abort that another thread's taking
    // the room meanwhile can still cause end as a memory shortage.
    try {
      ensureMemoryRoom(PLANNER_ROOM + 2 * sizeof(std::complex<double>) * length);
    } catch (const std::bad_alloc&) {
      fftw_free(data_);
      throw;
    }
    // FFTW_ESTIMATE: no timing runs, so the plan (and every bit of the
    // result) is the same on every call; measured plans may differ run to run.
    const InsideAbortingLibrary mark;
    plan_ = fftw_plan_dft_1d(static_cast<int>(length), buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
  }
  if (!plan_) {
    fftw_free(data_);
    throw std::bad_alloc();
  }
}

FourierTransform::~FourierTransform() {
  {
    const std::lock_guard<std::mutex> lock(plannerLock());
    const InsideAbortingLibrary mark;
    fftw_destroy_plan(plan_);
  }
  fftw_free(data_);
}

void FourierTransform::forward() {
  // A buffered plan allocates while it runs, and aborts when that fails.
  const InsideAbortingLibrary mark;
  fftw_execute(plan_);
}

std::size_t FourierTransform::fastLength(std::size_t least) {
  for (std::size_t length = least > 1 ? least : 1;; ++length) {
    std::size_t rest = length;
    for (const std::size_t factor : {std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
      while (rest % factor == 0) rest /= factor;
    }
    if (rest == 1) return length;
  }
}

}  // namespace dft::science
