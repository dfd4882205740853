/*
 * Turns a request address into a response from the embedded files. serve_page() takes the address
 * through app_request_path(), the asset lookup and the decompression; a failure on the way becomes
 * a 404 or 500 with an empty body.
 */
#include "shell/common/page.hpp"

#include "base/log.hpp"
#include "base/text.hpp"
#include "build_config.hpp"
#include "shell/common/assets.hpp"
#include "shell/common/csp.hpp"
#include "shell/common/origin.hpp"

namespace launcher::shell {

const std::string& page_policy() {
  // Built on the first call and kept for the process; C++ runs the initializer once even when
  // threads race.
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
  auto path = percent_decoded(rest);
  if (!path) return std::nullopt;
  return path->empty() ? "/" : *path;
}

std::vector<std::pair<std::string_view, std::string>> PageResponse::headers() const {
  return {{"Content-Type", std::string(type)}, {"Content-Security-Policy", page_policy()}, {"X-Content-Type-Options", "nosniff"}};
}

PageResponse serve_page(std::string_view uri) {
  auto path = app_request_path(uri);
  const Asset* asset = path ? resolve_asset(*path) : nullptr;
  if (asset == nullptr) return {404, "Not Found", {}, "text/plain"};
  auto bytes = decompress(*asset);
  if (!bytes) {
    log::error("view: " + bytes.error().log_line());
    return {500, "Internal Server Error", {}, "text/plain"};
  }
  // The type follows the file found, not the request: a route such as "/logs" is answered with
  // "/index.html".
  return {200, "OK", std::move(*bytes), content_type(asset->path)};
}

}  // namespace launcher::shell
