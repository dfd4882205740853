#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace launcher::shell {

// Addresses may come from the web service, so only web and mail links leave the launcher:
// "http", "https" and "mailto", any letter case. Everything else (file:, custom schemes,
// relative or malformed addresses) is refused.
bool opener_url_allowed(std::string_view url);

// The address handed to the desktop for `url`, or nothing when it is refused. A mail link keeps
// its address and at most one subject and one body: other fields (attach=, cc=, bcc=, …) can
// make a mail program attach local files or write to someone else.
std::optional<std::string> opener_address(std::string_view url);

// What the opener refuses with.
inline constexpr std::string_view kOpenerRefusal = "opener: only http, https and mailto addresses can be opened";

}  // namespace launcher::shell
