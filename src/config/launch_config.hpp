#pragma once
// What a launch writes into "Config.wtf": the manifest's defaults, the realm, the login and the
// language, and the shapes the page's values must have to be written at all.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::config {

struct LaunchLines {
  std::map<std::string, std::string> defaults;  // the manifest's `config`, sorted by key
  std::string realmlist;
  std::optional<std::string> login;   // "ACCOUNT#TICKET" or the ticket alone
  std::optional<std::string> locale;  // only when the client ships that language
};

// A one-time ticket: 16 characters, a digit 2 to 7 first, then A to Z or 2 to 7.
bool accepted_ticket(std::string_view ticket);
// An account name of 1 to 16 ASCII letters and digits, in upper case; nothing otherwise.
std::optional<std::string> accepted_account(std::string_view account);
// Two lower-case then two upper-case ASCII letters, listed by the manifest as
// "Data/<locale>/locale-<locale>.MPQ".
bool accepted_locale(std::string_view locale, const std::vector<std::string_view>& manifest_paths);

// The value of `accountName`: the account (when accepted) and "#", then the ticket; nothing
// when the ticket is not accepted.
std::optional<std::string> login_value(const std::optional<std::string>& ticket,
                                       const std::optional<std::string>& account);

// The configuration text after a launch has prepared it.
std::string launch_config_text(std::string_view text, const LaunchLines& lines);

}  // namespace launcher::config
