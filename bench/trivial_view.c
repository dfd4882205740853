/* The floor of the window benchmarks: a plain WebKitGTK window showing a static page of the same
   size as the launcher's, with nothing that moves. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char page[] =
    "<!doctype html><html><body style='margin:0;background:#0b0908;color:#f4eee3;font:16px sans-serif'>"
    "<div style='margin:120px;width:320px;height:64px;border-radius:14px;background:#c79a45'></div>"
    "<p style='margin:120px'>Duskhollow</p></body></html>";

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "trivial view");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 760);
  WebKitSettings* settings = webkit_settings_new();
  if (argc > 1 && g_strcmp0(argv[1], "--no-compositing") == 0)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
