/*
 * Translates between the configuration's text and GameOptions. read_game_options looks up its keys
 * with read_config_value and replaces missing or unusable values; game_options_updates goes the
 * other way, in the form update_config_text takes. The volume is clamped in both directions, but
 * the frame-rate cap and the shape of the resolution are enforced only on writing.
 */
#include "config/game_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "config/white_space.hpp"

namespace launcher::config {
namespace {

// An absent key is not zero, so the switches tested with this are on by default. Only the text 0
// counts, not 00 or 0.0.
bool is_zero(const std::optional<std::string>& value) {
  return value && trim_white_space(*value) == "0";
}

// A number written well but beyond a 32-bit float: the infinity or zero that reading it as a
// float saturates to, as a float reader of the client would.
float saturated_float(std::string_view text) {
  bool negative = text.starts_with('-');
  double wide = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), wide);
  // The double tells which way the float went out of range: 1e39 becomes infinity, 1e-50 zero.
  // Beyond a double as well, the sign of the exponent decides, so 1e400 is infinity and 1e-400
  // zero.
  bool huge = ec == std::errc() ? std::abs(wide) > 1.0 : text.find_first_of("eE") != std::string_view::npos &&
                                                             text[text.find_first_of("eE") + 1] != '-';
  float magnitude = huge ? std::numeric_limits<float>::infinity() : 0.0f;
  return negative ? -magnitude : magnitude;
}

// A 32-bit float as text, the way the file and the number parsers of the page expect it.
std::optional<float> parse_float(std::string_view text) {
  // from_chars takes no leading plus, so it is removed here. A second sign is refused, or +-1
  // would read as -1.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checked before the range, since an out-of-range number still reports where it ended: 1e99px is
  // refused, not saturated.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return saturated_float(text);
  // Empty text passes the end check above and is caught here.
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// NaN has no place on the slider: it counts like a value that does not parse. Adding zero
// turns -0 into 0, so "-0.00" is never written.
float clamp_volume(float volume) {
  return std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f) + 0.0f;
}

float read_volume(const std::optional<std::string>& stored) {
  auto value = stored ? parse_float(trim_white_space(*stored)) : std::nullopt;
  return value ? clamp_volume(*value) : 1.0f;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::uint32_t parse_max_fps(std::string_view value) {
  value = trim_white_space(value);
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || value.front() < '0' || value.front() > '9') return 0;
  std::uint32_t parsed = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // 4294967296 is out of range for 32 bits and 12a stops early; both give 0, which means no cap.
  if (ec != std::errc() || end != value.data() + value.size()) return 0;
  return parsed;
}

GameOptions read_game_options(std::string_view text) {
  auto value = [&](std::string_view key) { return read_config_value(text, key); };
  GameOptions options;
  // gxWindow is tested first: at 0 it means fullscreen, whatever gxMaximize says. With neither at
  // 0 the display keeps its default, maximized.
  if (is_zero(value("gxWindow"))) {
    options.display = "fullscreen";
  } else if (is_zero(value("gxMaximize"))) {
    options.display = "windowed";
  }
  options.resolution = value("gxResolution").value_or("");
  options.vsync = !is_zero(value("gxVSync"));
  auto fps = value("maxFPS");
  options.max_fps = fps ? parse_max_fps(*fps) : 0;
  options.sound = !is_zero(value("Sound_EnableAllSound"));
  options.volume = read_volume(value("Sound_MasterVolume"));
  return options;
}

std::optional<std::string> qualified_resolution(std::string_view resolution) {
  resolution = trim_white_space(resolution);
  auto x = resolution.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  // A second x lands in the right-hand part and fails the digit check, so 1x2x3 is refused.
  if (!all_digits(resolution.substr(0, x)) || !all_digits(resolution.substr(x + 1))) return std::nullopt;
  return std::string(resolution);
}

std::string volume_text(float volume) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(clamp_volume(volume)));
  return text;
}

UpdateList game_options_updates(const GameOptions& options) {
  bool fullscreen = options.display == "fullscreen";
  bool windowed = options.display == "windowed";
  // A display name that is neither of the two gets 1 and 1, the maximized pair. A max_fps of 1000
  // is written as 300.
  UpdateList list{
      {"gxWindow", fullscreen ? "0" : "1"},
      {"gxMaximize", fullscreen || windowed ? "0" : "1"},
      {"gxVSync", options.vsync ? "1" : "0"},
      {"maxFPS", std::to_string(std::min(options.max_fps, kMaxFps))},
      {"Sound_EnableAllSound", options.sound ? "1" : "0"},
      {"Sound_MasterVolume", volume_text(options.volume)},
  };
  if (auto resolution = qualified_resolution(options.resolution)) list.emplace_back("gxResolution", *resolution);
  return list;
}

}  // namespace launcher::config
