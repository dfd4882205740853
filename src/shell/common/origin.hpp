#pragma once
#include <string>
#include <string_view>

// Who may talk to the bridge and where the view may go.
namespace launcher::shell {

// The page is served from "duskhollow://app/…"; this is its origin.
inline constexpr std::string_view kAppScheme = "duskhollow";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "duskhollow://app";
// "/" is answered with "index.html"; the page's router starts at its own "/" route.
inline constexpr std::string_view kStartUri = "duskhollow://app/";

// "scheme://host[:port]" of an absolute URI, scheme and host lower-cased; empty when the URI
// has no authority (about:blank, data:, mailto:).
std::string origin_of(std::string_view uri);

// What the shell knows about a bridge message.
struct CallSource {
  std::string_view view_uri;      // the main frame's address, as the view reports it
  std::string_view claimed_origin;  // location.origin, as the sending script reports it
  std::string_view key;           // the key that only the main frame's bridge script holds
};

// A call is answered only when it comes from the application's own page in the main frame.
bool call_allowed(const CallSource& source, std::string_view expected_key);

// The main frame (and any frame) may only load the application's own pages.
bool navigation_allowed(std::string_view uri);

}  // namespace launcher::shell
