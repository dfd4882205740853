/*
 * Checks how fit_window places a 1280 x 800 window in a monitor's work area: shrunk if needed,
 * centred, and with a page zoom that matches the shrinking. Window sizes are in physical pixels,
 * so the monitor's scale enlarges the wanted size first.
 */
#include "shell/common/window_fit.hpp"

#include <gtest/gtest.h>

namespace launcher::shell {
namespace {

TEST(FitWindow, ShrinksToTheWorkAreaWithTheSameAspectAndZoomsThePage) {
  struct Case {
    const char* what;
    Area work;
    double scale;
    Area window;
    double zoom;
  };
  // At scale 1.25 the wanted size is 1600 x 1000; a height of 824 gives zoom 0.824, width 1318 and
  // left (1536 - 1318) / 2 = 109. When the smallest zoom is still too large, centring gives
  // negative offsets: (200 - 320) / 2 = -60.
  const Case cases[] = {
      {"room to spare", {0, 0, 1920, 1040}, 1.0, {320, 120, 1280, 800}, 1.0},
      {"a laptop's 1366 x 768 less the taskbar", {0, 0, 1366, 728}, 1.0, {100, 0, 1165, 728}, 0.91},
      {"1920 x 1080 at 125 %", {0, 0, 1536, 824}, 1.25, {109, 0, 1318, 824}, 0.824},
      {"4K at 200 %", {0, 0, 3840, 2100}, 2.0, {640, 250, 2560, 1600}, 1.0},
      {"exactly as wide, on a monitor left of the main one", {-1280, 0, 1280, 984}, 1.0, {-1280, 92, 1280, 800}, 1.0},
      {"1920 x 1080 at 150 %, a panel below", {0, 0, 1280, 690}, 1.0, {88, 0, 1104, 690}, 690.0 / 800},
      {"the width binds", {0, 0, 1024, 1024}, 1.0, {0, 192, 1024, 640}, 0.8},
      {"no monitor known: its own size", {0, 0, 0, 0}, 1.0, {-640, -400, 1280, 800}, 1.0},
      {"narrower than the smallest zoom allows", {0, 0, 200, 100}, 1.0, {-60, -50, 320, 200}, kMinZoom},
  };
  for (const auto& c : cases) {
    WindowFit fit = fit_window(c.work, c.scale);
    EXPECT_EQ(fit.window, c.window) << c.what << ": " << fit.window.left << "," << fit.window.top << " "
                                    << fit.window.width << "x" << fit.window.height;
    EXPECT_NEAR(fit.zoom, c.zoom, 1e-9) << c.what;
    // The page keeps its 1280 x 800 layout: the window's logical size over the zoom.
    EXPECT_NEAR(fit.window.width / (c.scale * fit.zoom), kWindowWidth, 1.0) << c.what;
    // The tolerance of one, here and for the width, absorbs whole-pixel rounding: 1165 / 0.91 is
    // about 1280.2.
    EXPECT_NEAR(fit.window.height / (c.scale * fit.zoom), kWindowHeight, 1.0) << c.what;
  }
}

}  // namespace
}  // namespace launcher::shell
