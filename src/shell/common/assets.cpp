/*
 * Serves files embedded in the program from a generated table. A URL path is resolved to a table
 * entry, whose Brotli data is then unpacked into a string, while the content type is worked out
 * separately from the path's extension. Lookups return pointers into the shared table, so nothing
 * is copied until decompression.
 */
#include "shell/common/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "shell/common/asset_data.hpp"

namespace launcher::shell {
namespace {

// Only the last path segment counts, so "/v1.2/play" has no extension, "/app.min.js" gives "js"
// and a trailing dot gives an empty one.
std::string_view extension(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

const Asset* find_asset(std::string_view path) {
  const auto& table = generated::kTable;
  // The binary search relies on the table being sorted by path; an unsorted table would miss
  // entries that exist.
  auto it = std::ranges::lower_bound(table, path, {}, &Asset::path);
  return it != table.end() && it->path == path ? &*it : nullptr;
}

const Asset* resolve_asset(std::string_view url_path) {
  if (const Asset* exact = find_asset(url_path)) return exact;
  // A path without an extension, such as "/settings", is taken as a page route and gets the index
  // page; a missing "/app.js" stays not found instead of receiving HTML.
  if (!url_path.starts_with('/') || !extension(url_path).empty()) return nullptr;
  return find_asset("/index.html");
}

std::span<const Asset> all_assets() { return generated::kTable; }

Result<std::string> decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  // The decoder replaces size with the bytes written, so output shorter than recorded fails here
  // too; longer output does not fit the buffer and fails in the decoder.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) {
    return std::unexpected(Error::text("cannot decompress " + std::string(asset.path)));
  }
  return out;
}

std::string_view content_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"webp", "image/webp"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
  }};
  auto ext = extension(path);
  // The match is case-sensitive: "PNG" falls through to the generic binary type.
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return type;
  }
  return "application/octet-stream";
}

std::vector<std::string_view> inline_script_hashes() {
  return {generated::kScriptHashes.begin(), generated::kScriptHashes.end()};
}

}  // namespace launcher::shell
