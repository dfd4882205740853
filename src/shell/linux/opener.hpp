#pragma once
#include <expected>
#include <string>

#include "shell/common/opener_rule.hpp"

namespace launcher::shell {

// Hands an allowed address to the desktop's default handler; the error is a text.
std::expected<void, std::string> open_url(const std::string& url);

}  // namespace launcher::shell
