#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/record.hpp"
#include "config/game_options.hpp"

namespace launcher::config {
namespace {

Result<float> read_f32(const Json& value) {
  if (!value.is_number()) return json_error(invalid_type(value, "f32"));
  // Out of float range is infinite, as a narrowing cast would give it, without the undefined cast.
  double number = value.get<double>();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (std::fabs(number) > std::numeric_limits<float>::max()) return number > 0 ? kInf : -kInf;
  return static_cast<float>(number);
}

const std::array<Field<GameOptions>, 6>& option_fields() {
  // Built once, on the first call, and shared by later ones, so the returned reference stays
  // valid.
  static const std::array<Field<GameOptions>, 6> fields{
      field("display", true, &GameOptions::display, read_string),
      field("resolution", true, &GameOptions::resolution, read_string),
      field("vsync", true, &GameOptions::vsync, read_bool),
      field("maxFps", true, &GameOptions::max_fps, read_u32),
      field("sound", true, &GameOptions::sound, read_bool),
      field("volume", true, &GameOptions::volume, read_f32),
  };
  return fields;
}

// The shortest decimal that reads back as the same float, so 0.3 is answered as 0.3.
Json float_json(float value) {
  char text[32];
  // Widening 0.3f directly would give about 0.3000000119; going through the text "0.3" gives the
  // double nearest to 0.3.
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, end, shortest);
  return ec == std::errc() ? Json(shortest) : Json(static_cast<double>(value));
}

}  // namespace

Result<GameOptions> read_game_options_json(const Json& value) {
  return read_record(value, {"GameOptions"}, option_fields());
}

Json game_options_json(const GameOptions& options) {
  Json out = Json::object();
  out["display"] = options.display;
  out["resolution"] = options.resolution;
  out["vsync"] = options.vsync;
  out["maxFps"] = options.max_fps;
  out["sound"] = options.sound;
  out["volume"] = float_json(options.volume);
  return out;
}

}  // namespace launcher::config
