#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"  // ascii_lower, the letter-case fold of keys

namespace launcher::config {

// Unicode White_Space, the set the client's own tokenizer splits at.
bool is_white_space(char32_t c);

// Words of a valid UTF-8 line: runs between white space, no empty words.
std::vector<std::string_view> split_words(std::string_view line);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_leading_white_space(std::string_view text);

}  // namespace launcher::config
