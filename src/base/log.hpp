#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>


namespace launcher::log {

// The target of the launcher's own lines.
inline constexpr std::string_view kTarget = "launcher_lib";
// The target of the lines that the page sends.
inline constexpr std::string_view kPageTarget = "webview";
// Each log file is restarted when it would pass this size.
inline constexpr std::size_t kFileLimit = 524'288;
// Longest message kept in one record; the rest is cut, and the record says so.
inline constexpr std::size_t kRecordLimit = 8192;

// A message as one record holds it: control characters escaped ("\n", "\x1b"), so no text
// can forge or split lines, and cut to kRecordLimit bytes at a character boundary.
std::string record_text(std::string_view message);

enum class Console { Stdout, Stderr, None };

// Sets up the process-wide log: the console, "Duskhollow.log" and "launcher.log" in `folder`
// (an empty path: console only). Files and folder are created at the first record; a file that
// cannot be written is skipped. Records below information level are dropped.
void init(const std::filesystem::path& folder, Console console);

// Drops every output, for tests that set the log up again.
void shutdown();

void info(std::string_view message);
void warn(std::string_view message);
void error(std::string_view message);

// A line from the page; `level` is "error", "warn", "info", "debug" or "trace" (anything else
// counts as info).
void page(std::string_view level, std::string_view message);


}  // namespace launcher::log
