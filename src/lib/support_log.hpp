#pragma once
#include <filesystem>
#include <string>

namespace launcher {

// Largest report tail, in bytes.
inline constexpr std::size_t kSupportLogLimit = 1'048'576;

// The ".log" files of `folder`, oldest first, joined and cut to the last kSupportLogLimit bytes
// at a character boundary. An unlistable folder gives the empty text.
std::string collect_log_tail(const std::filesystem::path& folder);

}  // namespace launcher
