#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "lib/host.hpp"
#include "lib/json.hpp"

namespace launcher::install {

// The payload of "install-progress".
struct Progress {
  std::string phase;                   // "verify", "download" or "done"
  std::string file;                    // "" in "done"
  std::optional<std::string> verdict;  // "ok", "missing" or "different" in "verify"
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;

  Json to_json() const;
};

// Sends a run's events; "download" events at most one per 100 ms, the first always.
class ProgressSink {
 public:
  explicit ProgressSink(EventSink& events) : events_(events) {}
  void send(const Progress& progress);

 private:
  EventSink& events_;
  std::optional<std::chrono::steady_clock::time_point> last_download_emit_;
};

}  // namespace launcher::install
