#pragma once
#include <string>

#include "base/error.hpp"

namespace launcher::update {

// Every failure of the updater: its own text, as the page and the log show it.
inline std::unexpected<Error> updater_failure(const std::string& why) { return fail(Code::Text, "updater: " + why); }

}  // namespace launcher::update
