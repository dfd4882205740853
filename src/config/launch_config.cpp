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

// Values come from outside: a quote or a line break would end the line early.
std::string clean_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c != '"' && c != '\r' && c != '\n') out += c;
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

// Old realm and portal lines always go, and old login lines when a new one is written.
bool stale(const std::optional<std::string>& key, bool new_login) {
  return key && (*key == "realmlist" || *key == "portal" || (new_login && *key == "accountname"));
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
    auto key = set_line_key(line);
    if (stale(key, lines.login.has_value())) continue;
    if (key) present.insert(*key);
    out.emplace_back(line);
  }
  // Lines already in the file win over the manifest's defaults.
  for (const auto& [key, value] : lines.defaults) {
    std::string folded = fold_ascii(key);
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
