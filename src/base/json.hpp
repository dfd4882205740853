#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace launcher {

// Objects keep their key order: answers and files are written in the order we build them.
using Json = nlohmann::ordered_json;

// Parses one JSON text. Unlike Json::parse, a key repeated inside an object is kept (in order),
// so that strict readers can report it instead of silently taking one of the values.
// A failure is a json_error with the parser's description.
// Strict about the text around the value too: a byte-order mark or a NUL byte (which the
// library would skip, or take as the end) makes the text invalid.
Result<Json> parse_json(std::string_view text);

// The check above, for readers that feed the parser themselves.
Result<void> plain_json_text(std::string_view text);

// The first key that occurs twice in this object (not looking inside its values), if any.
std::optional<std::string> duplicate_key(const Json& object);

// A value that is not what its reader wants: the description alone, as a call's argument error
// (quiet, its text the answer), which a reader of a whole record or call puts in context.
inline std::unexpected<Error> json_error(std::string description) { return std::unexpected(Error::argument(std::move(description))); }

// Descriptions in the style the argument errors carry: "invalid type: string \"a\", expected u32".
std::string describe_value(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);

// Readers of single values. A failure is an argument error (json_error) describing what is wrong.
Result<bool> read_bool(const Json& value);
Result<std::uint32_t> read_u32(const Json& value);
Result<std::uint64_t> read_u64(const Json& value);
Result<std::string> read_string(const Json& value);
Result<std::optional<std::string>> read_optional_string(const Json& value);

// A path as a JSON string; fails when the name is not valid UTF-8.
Result<Json> path_json(const std::filesystem::path& path);

}  // namespace launcher
