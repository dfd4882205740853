/*
 * Paces a download by working out when the bytes counted so far would be due at the allowed rate
 * and sleeping until then.
 */
#include "install/limiter.hpp"

#include <algorithm>
#include <thread>

namespace launcher::install {

bool RateLimiter::apply(std::uint64_t bytes, const std::atomic<bool>& cancel) {
  if (!enabled) return true;
  sent += bytes;
  if (counted) counted(bytes);
  using Clock = std::chrono::steady_clock;
  // At 2 MiB per second, 10 MiB sent are due 5 s after `started`; when 7 s have already passed,
  // there is no wait.
  auto target = started + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(static_cast<double>(sent) / static_cast<double>(bytes_per_second)));
  // Short slices, so that a cancel never waits for the whole sleep.
  constexpr auto kSlice = std::chrono::milliseconds(20);
  for (auto now = Clock::now(); now < target; now = Clock::now()) {
    if (cancel.load()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(target - now, kSlice));
  }
  return true;
}

}  // namespace launcher::install
