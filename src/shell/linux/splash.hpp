#pragma once
#include <gtk/gtk.h>

namespace launcher::shell {

// The login picture under the page's own start shade, drawn by the window from its first frame
// until the page has drawn itself. The view's processes start and its page loads for a good
// tenth of a second after the window shows, and the window would show one flat colour meanwhile.
// The picture is the page's own (the embedded asset), so the hand-over shows no seam.
// A widget to lay over the view, or nullptr when the picture cannot be read; destroying it lets
// go of the picture.
GtkWidget* make_splash();

}  // namespace launcher::shell
