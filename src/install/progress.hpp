#pragma once
#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace launcher::install {

// The payload of "install-progress".
struct Progress {
  std::string phase;                   // "verify", "download", "done", or "space" (see send_space)
  std::string file;                    // "" in "done"
  std::optional<std::string> verdict;  // "ok", "missing" or "different" in "verify"
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;

  Json to_json() const;
};

// Where a run's progress goes: the payload of one "install-progress" event.
using ProgressCallback = std::function<void(const Json&)>;

// Sends a run's events; "download" events at most one per 100 ms, the first always.
class ProgressSink {
 public:
  explicit ProgressSink(ProgressCallback events) : events_(std::move(events)) {}
  void send(const Progress& progress);
  // The "space" event, sent when a run cannot fit: "totalBytes" is what is still to come, and
  // one more key, "freeBytes", what the install folder's file system has free.
  void send_space(std::uint64_t to_come, std::uint64_t free, std::uint64_t files);

 private:
  ProgressCallback events_;
  std::optional<std::chrono::steady_clock::time_point> last_download_emit_;
};

}  // namespace launcher::install
