#pragma once
// The client's configuration file "Config.wtf": SET lines the launcher reads and rewrites,
// every other line carried over as it stands.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace launcher::config {

// Keys in the letter case the launcher writes; distinct in lookup form within one list.
using UpdateList = std::vector<std::pair<std::string, std::string>>;

// install folder / "WTF" / "Config.wtf".
std::filesystem::path config_file_path(const std::filesystem::path& install_dir);

// The file's bytes; empty when it is missing or cannot be read. Lines that are not valid
// UTF-8 are kept: every operation below carries them over untouched.
std::string read_config_text(const std::filesystem::path& path);

// For the callers that rewrite the file: a missing file is empty text, but one that exists and
// cannot be read is an error, so that the player's settings are never replaced by ours alone.
Result<std::string> read_config_for_rewrite(const std::filesystem::path& path);

// The key of a SET line in lookup form (ASCII letters folded), or nothing for any other line.
std::optional<std::string> set_line_key(std::string_view line);

// The value of the last SET line for `key` (any letter case) that has one.
std::optional<std::string> read_config_value(std::string_view text, std::string_view key);

// Rewrites the lines of the listed keys in place (later duplicates dropped) and appends the
// missing ones in list order. Lines end with CR LF.
std::string update_config_text(std::string_view text, const UpdateList& updates);

// Replaces the file as one step (temporary file beside it, then a rename), so the client never
// meets a half-written configuration. The folder must exist.
Result<void> write_config_text(const std::filesystem::path& path, std::string_view text);

// Lower-level pieces shared with the launch.
std::vector<std::string_view> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string>& lines);
std::string written_line(std::string_view key, std::string_view value);

}  // namespace launcher::config
