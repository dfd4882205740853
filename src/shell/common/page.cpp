#include "shell/common/page.hpp"

#include "base/log.hpp"
#include "build_config.hpp"
#include "shell/common/assets.hpp"
#include "shell/common/csp.hpp"
#include "shell/common/origin.hpp"

namespace launcher::shell {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::string& page_policy() {
  static const std::string text = [] {
    auto hashes = inline_script_hashes();
    return content_security_policy(build::kSiteOrigin, hashes);
  }();
  return text;
}

std::optional<std::string> app_request_path(std::string_view uri) {
  if (origin_of(uri) != kAppOrigin) return std::nullopt;
  std::string_view rest = uri.substr(kAppOrigin.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    int high = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
    int low = high < 0 ? -1 : hex_digit(rest[i + 2]);
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path.empty() ? "/" : path;
}

PageResponse serve_page(std::string_view uri) {
  auto path = app_request_path(uri);
  const Asset* asset = path ? resolve_asset(*path) : nullptr;
  if (asset == nullptr) return {404, "Not Found", {}, "text/plain"};
  auto bytes = decompress(*asset);
  if (!bytes) {
    log::error("view: " + bytes.error());
    return {500, "Internal Server Error", {}, "text/plain"};
  }
  return {200, "OK", std::move(*bytes), content_type(asset->path)};
}

}  // namespace launcher::shell
