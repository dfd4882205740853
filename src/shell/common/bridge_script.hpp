#pragma once
#include <string>
#include <string_view>

namespace launcher::shell {

// The name under which the page's messages reach the shell.
inline constexpr const char* kMessageHandler = "duskhollow";

// How the view carries the page's messages.
enum class BridgeTransport { WebKit, WebView2 };

// The script injected into the main frame before the page's own: it defines
// window.__LAUNCHER_HOST__ and holds `key`, which answers the bridge's origin check.
std::string bridge_script(std::string_view key, BridgeTransport transport = BridgeTransport::WebKit);

}  // namespace launcher::shell
