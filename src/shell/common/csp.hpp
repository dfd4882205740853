#pragma once
#include <span>
#include <string>
#include <string_view>

namespace launcher::shell {

// The policy of the served pages: scripts only from the application (plus its own inline
// scripts, by hash), no plugins, no frames, network requests only to the application and the
// site origin.
std::string content_security_policy(std::string_view site_origin, std::span<const std::string_view> script_hashes);

}  // namespace launcher::shell
