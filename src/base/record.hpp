#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace launcher {

// One field of a record: its key, whether it may be left out, and how to store its value.
template <class T>
struct Field {
  std::string_view key;
  bool required;
  std::function<Result<void>(const Json&, T&)> read;
};

// A field stored in `member` by `read`, which gives Result<value>.
template <class T, class V, class Read>
Field<T> field(std::string_view key, bool required, V T::*member, Read read) {
  return {key, required, [member, read](const Json& value, T& out) -> Result<void> {
            out.*member = TRY(read(value));
            return {};
          }};
}

// How a record may be written: always as an object; as an array of the first `array_fields`
// values in table order when that is not 0.
struct RecordForm {
  std::string_view name;  // as the messages name the record: "struct <name>"
  std::size_t array_fields = 0;
};

// Reads a record strictly: a wrong type, a repeated known key, a missing required field or an
// array too long or short fails with the reader's description. Unknown keys are skipped.
// Fields left out keep the record's defaults. A tolerant reader takes its defaults on failure.
template <class T, std::size_t N>
Result<T> read_record(const Json& value, const RecordForm& form, const std::array<Field<T>, N>& fields) {
  T out{};
  if (form.array_fields > 0 && value.is_array()) {
    std::size_t required = 0;
    for (const auto& f : fields) required += f.required ? 1 : 0;
    if (value.size() < required) {
      return json_error("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(form.name) +
                        " with " + std::to_string(N) + " elements");
    }
    if (value.size() > form.array_fields) return json_error("invalid length, expected fewer elements in array");
    for (std::size_t i = 0; i < value.size(); ++i) TRY(fields[i].read(value[i], out));
    return out;
  }
  if (!value.is_object()) return json_error(invalid_type(value, "struct " + std::string(form.name)));
  std::array<bool, N> seen{};
  for (const auto& [key, item] : *value.get_ptr<const Json::object_t*>()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].key != key) continue;
      if (seen[i]) return json_error("duplicate field `" + key + "`");
      seen[i] = true;
      TRY(fields[i].read(item, out));
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !seen[i]) return json_error("missing field `" + std::string(fields[i].key) + "`");
  }
  return out;
}

}  // namespace launcher
