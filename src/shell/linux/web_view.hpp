#pragma once
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace launcher::shell {

struct ViewOptions {
  bool automation = false;  // driven by WebDriver; test builds only
  // Where the page's storage lives; without one it lives only as long as the process.
  Result<std::filesystem::path> storage = std::unexpected(Error::text("no folder given"));
};

// The view that shows the embedded page: its own context with the "duskhollow" scheme, the
// navigation lock to the application's origin, no permissions, dev tools only in test builds.
// Fails when its storage folder has a name WebKit cannot hold.
Result<WebKitWebView*> create_web_view(const ViewOptions& options);

// What the view's processes read from the launcher's environment, set before GTK starts and
// before the view starts its processes: the script engine without its compilers. The page's
// script is small and its motion is stepped a few times a second; the compilers cost the page
// process 13-16 MiB for no measurable gain. The game and the browser the launcher starts leave
// the variable out.
inline constexpr const char* kViewJitVariable = "JSC_useJIT";
void set_view_environment();

}  // namespace launcher::shell
