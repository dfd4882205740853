/*
 * Parses byte counts and ranges from HTTP header values, giving nothing instead of a partial
 * number. Both Content-Range readers share one parser, so they accept and refuse the same values.
 */
#include "platform/http.hpp"

#include <charconv>

namespace launcher::platform {

std::optional<std::uint64_t> header_number(std::string_view value) {
  std::uint64_t number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  // "12a" stops before the end and a number past 64 bits sets ec; both give nothing.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> content_range(std::string_view value) {
  if (!value.starts_with("bytes ")) return std::nullopt;
  value.remove_prefix(6);
  auto dash = value.find('-'), slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  auto first = header_number(value.substr(0, dash));
  auto last = header_number(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  return std::pair{*first, *last};
}

}  // namespace

std::optional<std::uint64_t> content_range_last(std::string_view value) {
  auto range = content_range(value);
  if (!range) return std::nullopt;
  return range->second;
}

std::optional<std::uint64_t> content_range_first(std::string_view value) {
  auto range = content_range(value);
  if (!range) return std::nullopt;
  return range->first;
}

}  // namespace launcher::platform
