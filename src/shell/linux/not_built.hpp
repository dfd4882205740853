#pragma once
#include <string>
#include <string_view>

namespace launcher::shell {

// Answer of an operation whose body has not landed yet.
inline std::string not_built(std::string_view operation) {
  return std::string(operation) + ": not built yet in this version of the launcher";
}

}  // namespace launcher::shell
