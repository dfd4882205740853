#pragma once
#include <string>
#include <string_view>

namespace launcher {

bool valid_utf8(std::string_view bytes);

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal invalid subpart).
std::string utf8_lossy(std::string_view bytes);

// True when the byte continues a multi-byte UTF-8 character.
inline bool utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace launcher
