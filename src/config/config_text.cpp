/*
 * Reads and edits the SET lines of the configuration as plain text, without touching the disk.
 * split_lines cuts the text into views, set_line_key decides which lines are settings and under
 * which folded key, and update_config_text copies or replaces line by line before join_lines puts
 * the endings back. Keys are folded on both sides of a comparison, so the letter case in the file
 * does not matter.
 */
#include <set>

#include "config/config_file.hpp"
#include "config/white_space.hpp"
#include "base/text.hpp"

namespace launcher::config {
namespace {

// Text after the line's first double quote, up to the next one or the line's end.
std::optional<std::string_view> line_value(std::string_view line) {
  auto open = line.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  auto rest = line.substr(open + 1);
  // Without a closing quote, find gives npos and the value runs to the line's end: SET a "b reads
  // as b.
  return rest.substr(0, rest.find('"'));
}

const std::string* update_for(const UpdateList& updates, std::string_view folded_key, std::string_view& key) {
  for (const auto& [k, v] : updates) {
    if (ascii_lower(k) == folded_key) {
      key = k;
      return &v;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto lf = text.find('\n');
    auto line = text.substr(0, lf);
    // A CR is dropped only as part of CR LF; on a last line without LF it stays in the line.
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::string written_line(std::string_view key, std::string_view value) {
  return "SET " + std::string(key) + " \"" + std::string(value) + "\"";
}

std::optional<std::string> set_line_key(std::string_view line) {
  // A line the client wrote in another encoding is never ours to interpret.
  if (!valid_utf8(line)) return std::nullopt;
  auto words = split_words(line);
  if (words.size() < 2 || ascii_lower(words[0]) != "set") return std::nullopt;
  return ascii_lower(words[1]);
}

std::optional<std::string> read_config_value(std::string_view text, std::string_view key) {
  std::string wanted = ascii_lower(key);
  std::optional<std::string_view> found;
  for (auto line : split_lines(text)) {
    if (set_line_key(line) != wanted) continue;
    if (auto value = line_value(line)) found = value;
  }
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::string update_config_text(std::string_view text, const UpdateList& updates) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> done;
  for (auto line : split_lines(text)) {
    auto key = set_line_key(line);
    std::string_view spelled;
    // spelled receives the caller's letter case, so an update of gxWindow to 0 turns set GXWINDOW
    // "1" into SET gxWindow "0".
    const std::string* value = key ? update_for(updates, *key, spelled) : nullptr;
    if (value == nullptr) {
      out.emplace_back(line);
    } else if (done.insert(*key).second) {
      out.push_back(written_line(spelled, *value));
    }
  }
  for (const auto& [k, v] : updates) {
    // done holds folded keys, so k is folded for the test but written as the list spells it.
    if (!done.contains(ascii_lower(k))) out.push_back(written_line(k, v));
  }
  return join_lines(out);
}

}  // namespace launcher::config
