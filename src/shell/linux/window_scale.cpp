/*
 * Takes monitor 0 when GDK names no primary one; a null display or an empty monitor list leaves
 * the rectangle zeroed.
 */
#include "shell/linux/window_scale.hpp"

namespace launcher::shell {

GdkRectangle centring_work_area(GdkDisplay* display) {
  GdkRectangle area{0, 0, 0, 0};
  if (display == nullptr) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace launcher::shell
