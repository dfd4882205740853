#pragma once
#include <gtk/gtk.h>

namespace launcher::shell {

// The work area of the monitor the window manager centres a new window on (the primary one,
// else the first); 0 x 0 when there is none.
GdkRectangle centring_work_area(GdkDisplay* display);

}  // namespace launcher::shell
