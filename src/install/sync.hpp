#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.hpp"
#include "platform/http.hpp"
#include "install/manifest.hpp"
#include "install/progress.hpp"

namespace launcher::install {

using platform::HttpClient;
using platform::TransferOptions;

// What a synchronisation run works with besides the manifest.
struct SyncContext {
  std::filesystem::path dir;           // the install folder
  std::filesystem::path records_file;  // "installed.json"
  std::uint32_t bandwidth_mib_per_s = 0;    // 0: no cap
  ProgressCallback progress;
  std::shared_ptr<std::atomic<bool>> cancel;
  TransferOptions transfer;
  // Off, each request waits for the last byte of the one before even over HTTP/2 (a benchmark
  // measures the look-ahead against that).
  bool look_ahead = true;
  // Free bytes on the file system of an existing folder; tests put a small disk here.
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space = platform::free_space;
  // Told of each count of bytes received that the speed cap takes in (with a cap only); tests
  // add them up against the bytes that came.
  std::function<void(std::uint64_t)> metered = nullptr;
};

// One run, once the busy flag is held: stray files, check pass, hash pass, record, downloads,
// record again. The whole run holds the run lock: "busy" while another holds it.
Result<void> sync_install(SyncContext& ctx, const Manifest& manifest, bool verify);

// The lock of the runs on the install folder that `records_file` describes: a file beside it,
// which every launcher and runner of this user takes, so that two of them never write one
// install folder at once. "busy" while another run holds it; "disk" when it cannot be made.
Result<platform::FileLock> take_run_lock(const std::filesystem::path& records_file);

}  // namespace launcher::install
