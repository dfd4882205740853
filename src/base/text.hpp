#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

bool valid_utf8(std::string_view bytes);

// A-Z to a-z; every other byte as it is (no locale, so UTF-8 stays whole).
std::string ascii_lower(std::string_view text);
void ascii_lower_in_place(std::string& text);

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view bytes);

// %XX escapes decoded; nothing for a broken escape ("%zz", "%4") or an escaped NUL.
std::optional<std::string> percent_decoded(std::string_view text);

// An absolute URL "scheme://authority…" cut into its parts as they stand in the text: nothing
// decoded or lower-cased. The one place where the origin rules, the updater's address rule,
// the opener and redirects take addresses apart.
struct UrlParts {
  std::string_view scheme;     // before "://"
  std::string_view authority;  // [userinfo@]host[:port]
  std::string_view host;       // "[::1]" keeps its brackets; empty when the authority has userinfo
  std::string_view rest;       // from the first '/', '?' or '#' after the authority; may be empty
  bool userinfo = false;       // the authority names a user (and perhaps a password)
};
// Nothing when the text has no "scheme://" (the first ':' must start "://").
std::optional<UrlParts> split_url(std::string_view url);

// True when the byte continues a multi-byte UTF-8 character.
inline bool utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace launcher
