#include "lib/args.hpp"

namespace launcher {

std::string ArgReader::missing(std::string_view key) const {
  return "command " + std::string(command_) + " missing required key " + std::string(key);
}

std::string ArgReader::argument(std::string_view key) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`";
}

std::string ArgReader::invalid(std::string_view key, std::string_view description) const {
  return argument(key) + ": " + std::string(description);
}

const Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  // A repeated key counts as its last value, as a page's JSON.parse would see it.
  const Json* found = nullptr;
  for (const auto& [k, v] : *args_.get_ptr<const Json::object_t*>()) {
    if (k == key) found = &v;
  }
  return found;
}

}  // namespace launcher
