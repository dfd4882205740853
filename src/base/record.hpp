#pragma once
#include <array>
#include <cstddef>
#include <expected>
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
  std::function<std::expected<void, std::string>(const Json&, T&)> read;
};

// A field stored in `member` by `read`, which gives std::expected<value, description>.
template <class T, class V, class Read>
Field<T> field(std::string_view key, bool required, V T::*member, Read read) {
  return {key, required, [member, read](const Json& value, T& out) -> std::expected<void, std::string> {
            auto parsed = read(value);
            if (!parsed) return std::unexpected(parsed.error());
            out.*member = std::move(*parsed);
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
std::expected<T, std::string> read_record(const Json& value, const RecordForm& form,
                                          const std::array<Field<T>, N>& fields) {
  using Fail = std::unexpected<std::string>;
  T out{};
  if (form.array_fields > 0 && value.is_array()) {
    std::size_t required = 0;
    for (const auto& f : fields) required += f.required ? 1 : 0;
    if (value.size() < required) {
      return Fail("invalid length " + std::to_string(value.size()) + ", expected struct " + std::string(form.name) +
                  " with " + std::to_string(N) + " elements");
    }
    if (value.size() > form.array_fields) return Fail(std::string("invalid length, expected fewer elements in array"));
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto r = fields[i].read(value[i], out); !r) return Fail(r.error());
    }
    return out;
  }
  if (!value.is_object()) return Fail(invalid_type(value, "struct " + std::string(form.name)));
  std::array<bool, N> seen{};
  for (const auto& [key, item] : *value.get_ptr<const Json::object_t*>()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].key != key) continue;
      if (seen[i]) return Fail("duplicate field `" + key + "`");
      seen[i] = true;
      if (auto r = fields[i].read(item, out); !r) return Fail(r.error());
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !seen[i]) return Fail("missing field `" + std::string(fields[i].key) + "`");
  }
  return out;
}

}  // namespace launcher
