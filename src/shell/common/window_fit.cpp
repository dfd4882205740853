#include "shell/common/window_fit.hpp"

#include <algorithm>
#include <cmath>

namespace launcher::shell {

WindowFit fit_window(const Area& work, double scale) {
  if (!(scale > 0)) scale = 1;
  const double width = kWindowWidth * scale, height = kWindowHeight * scale;
  double factor = 1;
  // An unknown work area (no monitor answered) leaves the window at its own size.
  if (work.width > 0 && work.height > 0) factor = std::min({1.0, work.width / width, work.height / height});
  factor = std::max(factor, kMinZoom);
  WindowFit fit;
  fit.zoom = factor;
  fit.window.width = static_cast<int>(std::lround(width * factor));
  fit.window.height = static_cast<int>(std::lround(height * factor));
  fit.window.left = work.left + (work.width - fit.window.width) / 2;
  fit.window.top = work.top + (work.height - fit.window.height) / 2;
  return fit;
}

}  // namespace launcher::shell
