#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Serving the embedded page under the application's origin, whatever the view.
namespace launcher::shell {

// The policy every served file carries: the content policy with this build's site origin and
// the hashes of the page's inline scripts.
const std::string& page_policy();

// The percent-decoded path of a request for `uri`; nothing when the address is not the
// application's, or does not decode ("%zz", an escaped NUL).
std::optional<std::string> app_request_path(std::string_view uri);

struct PageResponse {
  int status = 200;
  const char* reason = "OK";
  std::string body;
  std::string_view type = "text/plain";

  // The response's headers, in order: the type, the content policy, and no sniffing of the
  // type either. A view given headers takes the type from them too.
  std::vector<std::pair<std::string_view, std::string>> headers() const;
};

// The answer to a request for `uri`: the file, the page for a route, or 404.
PageResponse serve_page(std::string_view uri);

}  // namespace launcher::shell
