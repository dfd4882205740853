#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// The web interface, stored in the program Brotli-compressed and keyed by URL path
// ("/index.html", "/art/icons/logs.webp").
namespace launcher::shell {

struct Asset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t size;  // once decompressed
};

// Exact lookup, by binary search of the table sorted by path.
const Asset* find_asset(std::string_view path);

// What a request for `url_path` is answered with: the file itself; for "/" or a route path
// whose last segment has no extension, "/index.html", so the page's router takes over.
// Null for a missing file with an extension.
const Asset* resolve_asset(std::string_view url_path);

std::span<const Asset> all_assets();

Result<std::string> decompress(const Asset& asset);

// By extension; unknown ones are "application/octet-stream".
std::string_view content_type(std::string_view path);

// "'sha256-…'" sources of the inline scripts in the HTML files.
std::vector<std::string_view> inline_script_hashes();

}  // namespace launcher::shell
