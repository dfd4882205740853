/*
 * Builds one text from a folder's log files for a support report. The files are listed and sorted
 * by modification time, read whole and joined, and only then is the front cut off, so the newest
 * entries survive.
 */
#include "lib/support_log.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files.hpp"
#include "base/text.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// "x.log" counts; "x.LOG", "x.txt" and the bare ".log" do not.
bool is_log_name(const std::string& name) {
  auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "log") == 0;
}

struct LogFile {
  fs::path path;
  // Empty when the time could not be read; the file is still listed.
  std::optional<fs::file_time_type> modified;
};

std::vector<LogFile> list_logs(const fs::path& folder) {
  std::vector<LogFile> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    if (!is_log_name(platform::path_text(path.filename()))) continue;
    // Kept apart from ec, so one unreadable time does not end the listing.
    std::error_code time_ec;
    auto time = fs::last_write_time(path, time_ec);
    files.push_back({path, time_ec ? std::nullopt : std::optional(time)});
  }
  // Unreadable times first; stable keeps the listing order for ties.
  std::stable_sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
    // Two unreadable times compare as equal, which keeps the ordering valid for the sort.
    if (!a.modified || !b.modified) return !a.modified && b.modified;
    return *a.modified < *b.modified;
  });
  return files;
}

}  // namespace

std::string collect_log_tail(const fs::path& folder) {
  std::string text;
  for (const auto& file : list_logs(folder)) {
    // A file that cannot be read is skipped.
    if (auto content = platform::read_file(file.path)) text += utf8_lossy(*content);
  }
  if (text.size() <= kSupportLogLimit) return text;
  // For 1,048,676 bytes start is 100; if that falls inside a UTF-8 character, the loop moves on to
  // the next one.
  std::size_t start = text.size() - kSupportLogLimit;
  while (start < text.size() && utf8_continuation(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

}  // namespace launcher
