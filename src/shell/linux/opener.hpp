#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include "shell/common/opener_rule.hpp"

namespace launcher::shell {

// Hands an allowed address to the desktop's default handler; the error is a text.
std::expected<void, std::string> open_url(const std::string& url);
// Shows a folder in the desktop's file manager.
std::expected<void, std::string> open_folder(const std::filesystem::path& folder);

}  // namespace launcher::shell
