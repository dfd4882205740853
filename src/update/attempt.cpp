/*
 * Remembers the last update attempt as one JSON record in a file, so that the same update, offered
 * again to the same version, is recognised as having failed.
 */
#include "update/attempt.hpp"

#include "base/log.hpp"
#include "platform/files.hpp"

namespace launcher::update {

void record_attempt(const std::filesystem::path& file, const Attempt& attempt) {
  Json record{{"outcome", attempt.outcome == Attempt::Outcome::Installed ? "installed" : "refused"},
              {"from", attempt.from},
              {"version", attempt.version},
              {"url", attempt.url},
              {"signature", attempt.signature},
              {"detail", attempt.detail}};
  // The error is not read: a folder that cannot be made shows up as a failed write, which is only
  // logged.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (auto written = platform::write_file_atomic(file, record.dump() + "\n"); !written) {
    log::warn("updater: cannot record the update attempt in " + written.error().detail);
  }
}

std::optional<std::string> failed_before(const std::filesystem::path& file, const Update& update,
                                         const std::string& current) {
  auto text = platform::read_file(file);
  if (!text) return std::nullopt;
  auto record = parse_json(*text);
  // An unparsable record or a missing or non-string field reads as empty text instead of throwing.
  auto field = [&](const char* name) -> std::string {
    if (!record || !record->is_object()) return {};
    auto it = record->find(name);
    return it != record->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // After a successful update from 1.0 to 1.1, "from" is 1.0 but current is 1.1, so the record is
  // stale and removed.
  bool same = field("from") == current && field("version") == update.version && field("url") == update.url &&
              field("signature") == update.signature;
  if (!same) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return std::nullopt;
  }
  // Any outcome other than "refused" counts as installed.
  if (field("outcome") == "refused") return "this update was refused after its download: " + field("detail");
  return "this update was installed, and the launcher is still " + current;
}

}  // namespace launcher::update
