#pragma once
#include <string>

#include "base/error.hpp"

namespace launcher::shell {

// A desktop notification through libnotify.
Result<void> show_notification(const std::string& title, const std::string& body);

}  // namespace launcher::shell
