#include "config/launch_config.hpp"

#include <algorithm>
#include <set>

#include "config/config_file.hpp"
#include "config/white_space.hpp"

namespace launcher::config {
namespace {

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool ticket_digit(char c) { return c >= '2' && c <= '7'; }

// Longest value written; the client's own values are far shorter.
constexpr std::size_t kMaxValue = 1024;

// Values come from outside: a quote, a control character or a line separator (U+0085, U+2028,
// U+2029 for readers that honour them) could end the line early or hide what follows.
std::string clean_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    auto byte = static_cast<unsigned char>(value[i]);
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    std::string_view ch = value.substr(i, length);
    i += ch.size();
    bool control = byte < 0x20 || byte == 0x7F || byte == '"' ||
                   (ch.size() == 2 && byte == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0) ||
                   ch == "\xE2\x80\xA8" || ch == "\xE2\x80\xA9";
    if (control) continue;
    if (out.size() + ch.size() > kMaxValue) break;
    out += ch;
  }
  return out;
}

bool reserved(std::string_view folded) {
  return folded == "realmlist" || folded == "portal" || folded == "accountname";
}

bool default_key_allowed(const std::string& key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return upper(c) || lower(c) || digit(c) || c == '_';
  });
}

// The key of a "SET key value" line read from its bytes alone, for lines in another encoding:
// words split at ASCII blanks, compared without letter case.
std::optional<std::string> any_line_key(std::string_view line) {
  if (auto key = set_line_key(line)) return key;
  auto word = [&line]() {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::string_view();
    auto end = line.find_first_of(" \t", start);
    auto found = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    line.remove_prefix(std::min(line.size(), end));
    return found;
  };
  if (ascii_lower(word()) != "set") return std::nullopt;
  auto key = word();
  if (key.empty()) return std::nullopt;
  return ascii_lower(key);
}

// Old realm and portal lines always go, and old login lines when a new one is written, in
// whatever encoding, so the client never reads them. Language lines in UTF-8 are rewritten in
// place later; one in another encoding goes when new ones are written.
bool stale(std::string_view line, const LaunchLines& lines) {
  auto key = any_line_key(line);
  if (!key) return false;
  if (*key == "realmlist" || *key == "portal") return true;
  if (lines.login && *key == "accountname") return true;
  return lines.locale && (*key == "locale" || *key == "installlocale") && !set_line_key(line);
}

}  // namespace

bool accepted_ticket(std::string_view ticket) {
  if (ticket.size() != 16 || !ticket_digit(ticket[0])) return false;
  return std::all_of(ticket.begin() + 1, ticket.end(), [](char c) { return upper(c) || ticket_digit(c); });
}

std::optional<std::string> accepted_account(std::string_view account) {
  if (account.empty() || account.size() > 16) return std::nullopt;
  std::string out;
  for (char c : account) {
    if (!upper(c) && !lower(c) && !digit(c)) return std::nullopt;
    out += lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

bool accepted_locale(std::string_view locale, const std::vector<std::string_view>& manifest_paths) {
  if (locale.size() != 4 || !lower(locale[0]) || !lower(locale[1]) || !upper(locale[2]) || !upper(locale[3])) {
    return false;
  }
  std::string file = "Data/" + std::string(locale) + "/locale-" + std::string(locale) + ".MPQ";
  return std::find(manifest_paths.begin(), manifest_paths.end(), file) != manifest_paths.end();
}

std::optional<std::string> login_value(const std::optional<std::string>& ticket,
                                       const std::optional<std::string>& account) {
  if (!ticket || !accepted_ticket(*ticket)) return std::nullopt;
  auto name = account ? accepted_account(*account) : std::nullopt;
  return name ? *name + "#" + *ticket : *ticket;
}

std::string launch_config_text(std::string_view text, const LaunchLines& lines) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> present;
  for (auto line : split_lines(text)) {
    if (stale(line, lines)) continue;
    if (auto key = set_line_key(line)) present.insert(*key);
    out.emplace_back(line);
  }
  // Lines already in the file win over the manifest's defaults.
  for (const auto& [key, value] : lines.defaults) {
    std::string folded = ascii_lower(key);
    if (!default_key_allowed(key) || reserved(folded) || present.contains(folded)) continue;
    out.push_back(written_line(key, clean_value(value)));
  }
  out.push_back(written_line("realmlist", clean_value(lines.realmlist)));
  if (lines.login) out.push_back(written_line("accountName", clean_value(*lines.login)));
  std::string joined = join_lines(out);
  if (!lines.locale) return joined;
  return update_config_text(joined, {{"locale", *lines.locale}, {"installLocale", *lines.locale}});
}

}  // namespace launcher::config
