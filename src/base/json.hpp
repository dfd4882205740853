#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace launcher {

// Objects keep their key order: answers and files are written in the order we build them.
using Json = nlohmann::ordered_json;

// Parses one JSON text. Unlike Json::parse, a key repeated inside an object is kept (in order),
// so that strict readers can report it instead of silently taking one of the values.
// The error is the parser's description.
// Strict about the text around the value too: a byte-order mark or a NUL byte (which the
// library would skip, or take as the end) makes the text invalid.
std::expected<Json, std::string> parse_json(std::string_view text);

// The check above, for readers that feed the parser themselves.
std::expected<void, std::string> plain_json_text(std::string_view text);

// The first key that occurs twice in this object (not looking inside its values), if any.
std::optional<std::string> duplicate_key(const Json& object);

// Descriptions in the style the argument errors carry: "invalid type: string \"a\", expected u32".
std::string describe_value(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);

// Readers of single values. The error is a description of what is wrong.
std::expected<bool, std::string> read_bool(const Json& value);
std::expected<std::uint32_t, std::string> read_u32(const Json& value);
std::expected<std::uint64_t, std::string> read_u64(const Json& value);
std::expected<std::string, std::string> read_string(const Json& value);
std::expected<std::optional<std::string>, std::string> read_optional_string(const Json& value);

// A path as a JSON string; fails when the name is not valid UTF-8.
std::expected<Json, std::string> path_json(const std::filesystem::path& path);

}  // namespace launcher
