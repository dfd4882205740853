#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.hpp"
#include "base/json.hpp"

namespace launcher {

// Reads a command's arguments by the command layer's rules: required keys, wrong types
// reported with the reader's description, unknown keys ignored. Call in table order; the
// first failure is the one the caller reports.
class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // `read` takes the value and gives Result<T>, failing with a description (json_error).
  template <class Read>
  auto required(std::string_view key, Read read) const -> Result<typename std::invoke_result_t<Read, const Json&>::value_type> {
    const Json* value = find(key);
    if (value == nullptr) return std::unexpected(Error::argument(missing(key)));
    return read(*value).transform_error(within(argument(key)));
  }

  // Absent and null both mean "not given".
  template <class Read>
  auto optional(std::string_view key, Read read) const -> Result<std::optional<typename std::invoke_result_t<Read, const Json&>::value_type>> {
    using T = typename std::invoke_result_t<Read, const Json&>::value_type;
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<T>();
    return std::optional<T>(TRY(read(*value).transform_error(within(argument(key)))));
  }

  std::string missing(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view description) const;
  // How an argument error names the key: "invalid args `<key>` for command `<command>`".
  std::string argument(std::string_view key) const;

 private:
  const Json* find(std::string_view key) const;

  std::string_view command_;
  const Json& args_;
};

}  // namespace launcher
