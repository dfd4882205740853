#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "install/error.hpp"
#include "platform/http.hpp"
#include "install/limiter.hpp"
#include "install/manifest.hpp"

namespace launcher::install {

using platform::BodySink;
using platform::GetOutcome;
using platform::HttpClient;
using platform::ResponseHead;
using platform::TransferOptions;

// The shared pieces of a run that each file transfer uses.
struct FetchContext {
  HttpClient& http;
  RateLimiter& limiter;
  const std::atomic<bool>& cancel;
  // Bytes of this file now in its partial file, resumed part included.
  std::function<void(std::uint64_t)> progress;
};

// The entry's own url, or `base_url` followed by the path with each segment percent-encoded.
std::string file_url(std::string_view base_url, const FileEntry& entry);

// The partial file that sits beside a destination while it downloads.
std::filesystem::path partial_path(const std::filesystem::path& destination);

// Brings one file into the install folder through its partial file, resuming it when it can.
// The destination is replaced only by content whose digest matched; a mismatch earns one
// full download more, then Corrupt.
Result<void> fetch_file(FetchContext& ctx, const std::filesystem::path& install_dir,
                                             std::string_view base_url, const FileEntry& entry);

}  // namespace launcher::install
