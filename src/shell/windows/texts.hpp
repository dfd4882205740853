#pragma once
#include <string>

#include "shell/windows/web_view.hpp"

namespace launcher::shell {

// What the player reads when the window cannot be shown, in the system's interface language
// (French, Russian, else English): what is missing and where to get it.
std::string view_failure_text(ViewFailure::Kind kind);
std::string page_gave_up_text();

}  // namespace launcher::shell
