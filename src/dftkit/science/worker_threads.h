// Work shared out over threads, with nothing a thread throws lost: the one
// place the companion starts threads that compute.
#pragma once

#include <functional>
#include <stop_token>

namespace dft::science {

/// Runs `work` on up to `threads` threads, the calling one among them, and
/// returns when every one has ended. `work` takes its items from a counter the
/// threads share, so that the items get done however many threads could be
/// started: a thread the system refuses (no memory, no more processes) is
/// simply not there. The first exception any thread throws (std::bad_alloc,
/// say) asks the others to stop through the token they are given and is
/// rethrown here on the caller once all have ended; later ones are dropped.
/// runSharedWork(4, [&](std::stop_token stop) { while (!stop.stop_requested() && (i = next++) < n) sum[i] = f(i); });
void runSharedWork(unsigned threads, const std::function<void(std::stop_token)>& work);

}  // namespace dft::science
