/*
 * Joins fixed directives, the site origin and the inline script hashes into one policy string.
 */
#include "shell/common/csp.hpp"

namespace launcher::shell {

std::string content_security_policy(std::string_view site_origin, std::span<const std::string_view> script_hashes) {
  std::string site(site_origin);
  std::string scripts = "script-src 'self'";
  // The hashes come already quoted: two of them give script-src 'self' 'sha256-a' 'sha256-b', and
  // none leaves just 'self'.
  for (auto hash : script_hashes) scripts += " " + std::string(hash);
  return "default-src 'self'; " + scripts + "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: " + site +
         "; font-src 'self' data:; media-src 'self' " + site + "; connect-src 'self' " + site +
         "; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'self'; base-uri 'self'; "
         "form-action 'none'; frame-ancestors 'none'";
}

}  // namespace launcher::shell
