#include "base/json.hpp"

#include <set>
#include <vector>

#include "base/text.hpp"

namespace launcher {
namespace {

// Builds a Json tree from parser events, appending repeated keys instead of overwriting.
class KeepDuplicates final : public nlohmann::json_sax<Json> {
 public:
  explicit KeepDuplicates(Json& root) : root_(root) {}

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  Json* put(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // ordered_map is a vector of pairs: append directly so a repeated key survives.
    auto& pairs = static_cast<Json::object_t::Container&>(*parent.get_ptr<Json::object_t*>());
    pairs.emplace_back(std::move(key_), std::move(value));
    return &pairs.back().second;
  }
  bool open(Json value) {
    stack_.push_back(put(std::move(value)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  bool add(Json value) {
    put(std::move(value));
    return true;
  }

  Json& root_;
  std::vector<Json*> stack_;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<void, std::string> plain_json_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("a byte-order mark before the value"));
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("a NUL byte in the text"));
  return {};
}

std::expected<Json, std::string> parse_json(std::string_view text) {
  if (auto plain = plain_json_text(text); !plain) return std::unexpected(plain.error());
  Json root;
  KeepDuplicates handler(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &handler);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!ok) return std::unexpected(handler.error().empty() ? std::string("invalid JSON") : handler.error());
  return root;
}

std::optional<std::string> duplicate_key(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  std::set<std::string_view> seen;
  for (const auto& [key, value] : *object.get_ptr<const Json::object_t*>()) {
    if (!seen.insert(key).second) return key;
  }
  return std::nullopt;
}

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

std::expected<bool, std::string> read_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::uint64_t, std::string> read_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
    return std::unexpected("invalid value: " + describe_value(value) + ", expected u64");
  }
  return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::uint32_t, std::string> read_u32(const Json& value) {
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, "u32"));
  bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= UINT32_MAX
                                         : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= UINT32_MAX;
  if (!fits) return std::unexpected("invalid value: " + describe_value(value) + ", expected u32");
  return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

std::expected<std::string, std::string> read_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> read_optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_string(value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

std::expected<Json, std::string> path_json(const std::filesystem::path& path) {
  auto u8 = path.u8string();
  std::string text(u8.begin(), u8.end());
  if (!valid_utf8(text)) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  return Json(std::move(text));
}

}  // namespace launcher
