#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace launcher::update {

// One published launcher version, as the feed describes it for this system.
struct Update {
  std::string version;              // as the feed wrote it, leading "v"s dropped
  std::optional<std::string> date;  // RFC 3339
  std::optional<std::string> body;  // release notes
  Json raw;                         // the whole feed object
  std::string url;                  // the update file
  std::string signature;            // base64 of the complete minisign signature file
  std::string platform;             // the platform key of the entry; empty for a top-level pair
  // Why this very update is not to be installed by itself again (it failed before), if it is not.
  std::optional<std::string> failed_before;
  // This copy belongs to the system's package manager, which brings its updates: not installed.
  bool packaged = false;
};

// Reads a feed body. Null when its version is not strictly greater than `current`; fails
// (Code::Text, "updater: …") when the text is no feed or holds none of `platform_keys`.
Result<std::optional<Update>> read_feed(std::string_view body, std::string_view current,
                                        std::span<const std::string> platform_keys);

// "2026-12-13T15:04:05Z", "2026-12-13t15:04:05.25+01:00"…
bool is_rfc3339(std::string_view text);

// What the page receives for an update. "failedBefore" carries why the same update did not work
// when it was last taken (the page then installs it only on the player's request), or null;
// "packaged" whether the system's packages bring it instead (the page says so, and offers no
// installation).
Json describe(const Update& update, std::string_view current);

}  // namespace launcher::update
