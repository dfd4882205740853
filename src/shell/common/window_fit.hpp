#pragma once

namespace launcher::shell {

// A rectangle in device pixels.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Area&) const = default;
};

// The main window's logical size, which the page is laid out for.
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 800;
// The smallest zoom a view takes (WebView2's lower bound); below it the window no longer fits.
inline constexpr double kMinZoom = 0.25;

struct WindowFit {
  Area window;        // device pixels, centred in the work area
  double zoom = 1.0;  // the page's zoom, below 1 when the window had to shrink
};

// Where the main window goes on a monitor's work area (device pixels, `scale` device pixels per
// logical pixel): 1280 × 800 logical pixels when that fits, else scaled down with the same aspect
// to fit, and the page zoomed by the same factor, so it keeps the layout it was drawn for.
WindowFit fit_window(const Area& work, double scale);

}  // namespace launcher::shell
