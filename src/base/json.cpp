/*
 * Parses JSON text into a tree that keeps repeated keys, and reads single values out of such a
 * tree with errors worded for the caller. parse_json first screens the raw text, then lets the
 * library's SAX parser drive KeepDuplicates, which assembles the tree from the inside out. A
 * reader that must refuse repeated keys asks duplicate_key afterwards. The read_ functions check
 * the stored type before converting, and their failures are json_error values built with
 * describe_value.
 */
#include "base/json.hpp"

#include <set>
#include <vector>

#include "base/text.hpp"

namespace launcher {
namespace {

// Far above any real document; past it a hostile text could exhaust the stack of whatever
// walks the tree recursively (copies, dumps, comparisons).
constexpr std::size_t kMaxDepth = 512;

// Builds a Json tree from parser events, appending repeated keys instead of overwriting.
// Members of an open object wait in a plain vector (movable without copying) and go into the
// object once it closes: an ordered_map's pairs have const keys, so growing it in place would
// copy every earlier member, deep values included.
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
  bool start_object(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // Held until the value arrives: add() takes it for a plain value, open() for a container.
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // Returning false ends the parse without a throw, so the message is saved here for parse_json
    // to report.
    error_ = ex.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // A container whose end has not been seen yet; array decides whether items or members is filled.
  struct Open {
    bool array;
    std::string key;  // this container's key in its parent object
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
  };

  // Puts a finished value where it belongs: into the innermost open container, or into the root
  // when none is open. So the root is not touched until the outermost value is complete.
  bool add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (open_.back().array) {
      open_.back().items.push_back(std::move(value));
    } else {
      open_.back().members.emplace_back(std::move(key_), std::move(value));
    }
    return true;
  }
  bool open(bool array) {
    // 512 nested containers are accepted and the 513th stops the parse.
    if (open_.size() >= kMaxDepth) {
      error_ = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    // The pending key is taken only when the parent is an object. It has to be saved here, since
    // keys inside this container will overwrite key_.
    open_.push_back(Open{array, open_.empty() || open_.back().array ? std::string() : std::move(key_), {}, {}});
    return true;
  }
  // Finishes the innermost container and hands it to its parent. For {"a":{"b":1}}, closing the
  // inner object restores "a" to key_, and add() then files the object under "a".
  bool close() {
    Open done = std::move(open_.back());
    // Popped before add() runs, so that the back of open_ is the parent and not the container
    // itself.
    open_.pop_back();
    Json value;
    if (done.array) {
      value = Json(Json::value_t::array);
      *value.get_ptr<Json::array_t*>() = std::move(done.items);
    } else {
      value = Json(Json::value_t::object);
      // ordered_map is a vector of pairs: filled directly, so a repeated key survives.
      auto& pairs = static_cast<Json::object_t::Container&>(*value.get_ptr<Json::object_t*>());
      pairs.reserve(done.members.size());
      for (auto& [key, member] : done.members) pairs.emplace_back(std::move(key), std::move(member));
    }
    key_ = std::move(done.key);
    return add(std::move(value));
  }

  Json& root_;
  // The chain of unclosed containers, outermost first.
  std::vector<Open> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

Result<void> plain_json_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return json_error("a byte-order mark before the value");
  if (text.find('\0') != std::string_view::npos) return json_error("a NUL byte in the text");
  return {};
}

Result<Json> parse_json(std::string_view text) {
  TRY(plain_json_text(text));
  Json root;
  KeepDuplicates handler(root);
  bool ok = false;
  // Syntax errors come back as false through parse_error; the catch turns anything thrown while
  // the tree is built into a failed Result as well.
  try {
    ok = Json::sax_parse(text, &handler);
  } catch (const std::exception& e) {
    return json_error(e.what());
  }
  if (!ok) return json_error(handler.error().empty() ? std::string("invalid JSON") : handler.error());
  return root;
}

// Gives the key whose repeat comes first: for keys a, b, b, a that is "b". A value that is not an
// object has none. The set holds views into the object's own keys, so nothing is copied until a
// repeat is returned.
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
    // dump() adds the quotes and escapes the text.
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

Result<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return json_error(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::uint64_t> read_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A Json built from a signed C++ integer is stored as signed even when it is not negative, so 5
  // may arrive this way and is accepted; -1 is an invalid value, not an invalid type.
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
    return json_error("invalid value: " + describe_value(value) + ", expected u64");
  }
  return json_error(invalid_type(value, "u64"));
}

Result<std::uint32_t> read_u32(const Json& value) {
  // is_number_integer holds for signed and unsigned storage alike; a float such as 1.0 is refused.
  if (!value.is_number_integer()) return json_error(invalid_type(value, "u32"));
  // Compared in the type it is stored in: 18446744073709551615 read as signed would turn into -1.
  // 4294967295 fits, 4294967296 does not.
  bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= UINT32_MAX
                                         : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= UINT32_MAX;
  if (!fits) return json_error("invalid value: " + describe_value(value) + ", expected u32");
  return static_cast<std::uint32_t>(value.get<std::int64_t>());
}

Result<std::string> read_string(const Json& value) {
  if (!value.is_string()) return json_error(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(const Json& value) {
  // Null is a success holding an empty optional, distinct from the failure that a number or an
  // object gives.
  if (value.is_null()) return std::optional<std::string>();
  return std::optional<std::string>(TRY(read_string(value)));
}

Result<Json> path_json(const std::filesystem::path& path) {
  auto u8 = path.u8string();
  std::string text(u8.begin(), u8.end());
  // POSIX file names may hold arbitrary bytes, and the library's dump() throws by default on a
  // string that is not UTF-8, so such a name is turned away before it enters a tree.
  if (!valid_utf8(text)) return json_error("path contains invalid UTF-8 characters");
  return Json(std::move(text));
}

}  // namespace launcher
