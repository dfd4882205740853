#include "shell/linux/window_scale.hpp"

#include <algorithm>
#include <cmath>

namespace launcher::shell {

WindowScale scale_to_work_area(int width, int height, int area_width, int area_height) {
  if (area_width <= 0 || area_height <= 0 || (area_width >= width && area_height >= height)) {
    return {width, height, 1.0};
  }
  const double zoom = std::min(static_cast<double>(area_width) / width, static_cast<double>(area_height) / height);
  // The side that binds fills the area exactly; the other is rounded, never beyond the area.
  auto side = [zoom](int full, int area) { return std::min(area, static_cast<int>(std::lround(full * zoom))); };
  return {side(width, area_width), side(height, area_height), zoom};
}

GdkRectangle centring_work_area(GdkDisplay* display) {
  GdkRectangle area{0, 0, 0, 0};
  if (display == nullptr) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace launcher::shell
