#pragma once
#include <string>
#include <string_view>

#include "lib/json.hpp"

namespace launcher {

// Answer of a command whose body has not landed yet.
inline std::string not_built(std::string_view command) {
  return std::string(command) + ": not built yet in this version of the launcher";
}

// Accepts any value; stands in for a reader whose type has not landed yet.
inline std::expected<Json, std::string> read_any(const Json& value) { return value; }

}  // namespace launcher
