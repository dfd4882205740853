#pragma once
#include <expected>
#include <string>

namespace launcher::shell {

// A desktop notification through libnotify.
std::expected<void, std::string> show_notification(const std::string& title, const std::string& body);

}  // namespace launcher::shell
