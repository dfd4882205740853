#pragma once
#include <chrono>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace launcher::install {

// Where a run is; "space" is sent by send_space alone, "stray" by send_strays alone.
enum class Phase { Verify, Download, Done, Space, Stray };
// What the verify phase found of one file.
enum class Verdict { Ok, Missing, Different };

std::string_view phase_word(Phase phase);
std::string_view verdict_word(Verdict verdict);

// The payload of "install-progress".
struct Progress {
  Phase phase;
  std::string file;                // "" in "done"
  std::optional<Verdict> verdict;  // in "verify" only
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
  // The "stray" event, sent once when a run has set files aside into "Removed files":
  // "filesDone" and "filesTotal" are how many.
  void send_strays(std::uint64_t files);

 private:
  ProgressCallback events_;
  std::optional<std::chrono::steady_clock::time_point> last_download_emit_;
};

}  // namespace launcher::install
