// The Windows shell (WebView2 window, notification-area icon) is not written yet; until then
// the program says so and stops, as it would when the window cannot be built.
#include "lib/shell.hpp"

namespace launcher {

std::expected<std::unique_ptr<DesktopShell>, std::string> make_desktop_shell(int, char**) {
  return std::unexpected(std::string("the WebView2 shell is not built yet in this version of the launcher"));
}

}  // namespace launcher
