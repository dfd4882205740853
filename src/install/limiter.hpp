#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace launcher::install {

// Holds the download phase of a run to `bandwidthMbps` MiB per second, averaged over the
// whole phase: time spent between transfers counts, and the next transfer may catch up.
struct RateLimiter {
  bool enabled = false;
  std::uint64_t bytes_per_second = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::uint64_t sent = 0;
  // Told of each count of bytes as it is added to `sent`.
  std::function<void(std::uint64_t)> counted;

  explicit RateLimiter(std::uint32_t mebibytes_per_second)
      : enabled(mebibytes_per_second != 0), bytes_per_second(std::uint64_t{mebibytes_per_second} * 1'048'576) {}

  // Counts `bytes` received and waits until the average is back under the cap. Gives false,
  // at once, when the cancel flag is raised during the wait.
  bool apply(std::uint64_t bytes, const std::atomic<bool>& cancel);
};

}  // namespace launcher::install
