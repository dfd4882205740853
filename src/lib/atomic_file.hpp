#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace launcher {

// Replaces `target` with `content` as one step: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. A crash or a full disk leaves the
// old file whole. The folder must exist.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                       std::string_view content);

// Reads a whole file. Fails with the system's error.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace launcher
