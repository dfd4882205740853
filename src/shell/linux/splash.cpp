/*
 * Decodes the embedded WebP picture once, then paints it at each redraw over solid ink and under
 * two gradients. make_splash takes a Cairo surface from decode_picture and hands that same surface
 * to the area's draw and destroy handlers as their user data. The surface therefore lives as long
 * as the widget, and the destroy handler gives up its one reference.
 */
#include "shell/linux/splash.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <string_view>

#include "base/log.hpp"
#include "shell/common/assets.hpp"

namespace launcher::shell {
namespace {

// The picture and shade of the page file's start rule (web/src/app.html), layer for layer.
constexpr std::string_view kPicture = "/art/screens/home.webp";
constexpr double kInk[] = {11 / 255.0, 9 / 255.0, 8 / 255.0};  // #0b0908

struct Stop {
  double offset;
  double alpha;
};

// One linear-gradient layer of ink at varying opacity, from (x0, y0) to (x1, y1).
void shade(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  for (Stop s : stops) cairo_pattern_add_color_stop_rgba(pattern, s.offset, kInk[0], kInk[1], kInk[2], s.alpha);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  // The context holds its own reference to the pattern it uses as source, so this drops only ours.
  cairo_pattern_destroy(pattern);
}

// Cairo's 24-bit pixels are native-endian words, which are B, G, R, X in memory here.
static_assert(std::endian::native == std::endian::little);

cairo_surface_t* decode_picture() {
  const Asset* asset = find_asset(kPicture);
  if (asset == nullptr) return nullptr;
  auto bytes = decompress(*asset);
  if (!bytes) {
    log::warn("splash: " + bytes.error().log_line());
    return nullptr;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  int width = 0;
  int height = 0;
  if (!WebPGetInfo(data, bytes->size(), &width, &height)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  int stride = cairo_image_surface_get_stride(surface);
  // WebP writes straight into the surface's memory, so Cairo must finish its own drawing before
  // the write and be told afterwards that the pixels changed.
  cairo_surface_flush(surface);
  bool decoded = WebPDecodeBGRAInto(data, bytes->size(), cairo_image_surface_get_data(surface),
                                    static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), stride) != nullptr;
  cairo_surface_mark_dirty(surface);
  // One test covers both a failed decode and a failed creation, since Cairo reports the latter
  // with an error surface and not with null.
  if (!decoded || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

// `background: shade 90deg, shade 0deg, #0b0908 url(picture) center / cover`: the first layer on top.
gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer picture) {
  auto* surface = static_cast<cairo_surface_t*>(picture);
  const double w = gtk_widget_get_allocated_width(widget);
  const double h = gtk_widget_get_allocated_height(widget);
  const double pw = cairo_image_surface_get_width(surface);
  const double ph = cairo_image_surface_get_height(surface);
  cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
  cairo_paint(cr);
  // The larger ratio fills both directions and the excess is cut equally on two sides. A 1000 x
  // 1000 picture in a 1600 x 900 area gets scale 1.6 and is shifted by (900 - 1600) / 2 = -350
  // vertically.
  const double scale = std::max(w / pw, h / ph);
  cairo_save(cr);
  cairo_translate(cr, (w - pw * scale) / 2, (h - ph * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  // Runs upward: with a height of 1000 the ink has opacity 0.95 at y = 1000 and 0 at y = 450, and
  // the last stop's value holds above that.
  shade(cr, 0, h, 0, 0, {{0, 0.95}, {0.55, 0}});
  shade(cr, 0, 0, w, 0, {{0, 0.85}, {0.45, 0.35}, {1, 0.75}});
  return TRUE;
}

}  // namespace

GtkWidget* make_splash() {
  cairo_surface_t* picture = decode_picture();
  if (picture == nullptr) {
    log::warn("splash: the start picture cannot be read; the window starts plain");
    return nullptr;
  }
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(draw), picture);
  g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer surface) {
                     cairo_surface_destroy(static_cast<cairo_surface_t*>(surface));
                   }),
                   picture);
  return area;
}

}  // namespace launcher::shell
