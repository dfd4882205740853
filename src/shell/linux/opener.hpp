#pragma once
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "shell/common/opener_rule.hpp"

namespace launcher::shell {

// Hands an allowed address to the desktop's default handler; the error is a text.
Result<void> open_url(const std::string& url);
// Shows a folder in the desktop's file manager.
Result<void> open_folder(const std::filesystem::path& folder);

}  // namespace launcher::shell
