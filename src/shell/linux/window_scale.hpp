#pragma once
#include <gtk/gtk.h>

namespace launcher::shell {

// The window's size on screen and the zoom of the view inside it.
struct WindowScale {
  int width;
  int height;
  double zoom;
};

// The page is laid out for `width` x `height`: a work area smaller than that (a 1366 x 768 laptop,
// a panel on a 1280 x 800 screen) gets the same layout scaled down to fit, shape kept; a work
// area that fits it, or an unknown one (0), gets it as it is.
WindowScale scale_to_work_area(int width, int height, int area_width, int area_height);

// The work area of the monitor the window manager centres a new window on (the primary one,
// else the first); 0 x 0 when there is none.
GdkRectangle centring_work_area(GdkDisplay* display);

}  // namespace launcher::shell
