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

// True when the byte continues a multi-byte UTF-8 character.
inline bool utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace launcher
