#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "config/game_options.hpp"

namespace launcher::config {
namespace {

constexpr std::array<std::string_view, 6> kFields{"display", "resolution", "vsync", "maxFps", "sound", "volume"};

std::expected<float, std::string> read_f32(const Json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f32"));
  // Out of float range is infinite, as a narrowing cast would give it, without the undefined cast.
  double number = value.get<double>();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (std::fabs(number) > std::numeric_limits<float>::max()) return number > 0 ? kInf : -kInf;
  return static_cast<float>(number);
}

// Reads field `index` into `out`; the error is the reader's description.
std::expected<void, std::string> read_field(std::size_t index, const Json& value, GameOptions& out) {
  auto store = [](auto parsed, auto& field) -> std::expected<void, std::string> {
    if (!parsed) return std::unexpected(parsed.error());
    field = *parsed;
    return {};
  };
  switch (index) {
    case 0: return store(read_string(value), out.display);
    case 1: return store(read_string(value), out.resolution);
    case 2: return store(read_bool(value), out.vsync);
    case 3: return store(read_u32(value), out.max_fps);
    case 4: return store(read_bool(value), out.sound);
    default: return store(read_f32(value), out.volume);
  }
}

// The shortest decimal that reads back as the same float, so 0.3 is answered as 0.3.
Json float_json(float value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  double shortest = 0;
  std::from_chars(text, end, shortest);
  return ec == std::errc() ? Json(shortest) : Json(static_cast<double>(value));
}

}  // namespace

std::expected<GameOptions, std::string> read_game_options_json(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct GameOptions"));
  GameOptions out;
  std::array<bool, kFields.size()> seen{};
  for (const auto& [key, field] : *value.get_ptr<const Json::object_t*>()) {
    auto it = std::find(kFields.begin(), kFields.end(), key);
    if (it == kFields.end()) continue;
    auto index = static_cast<std::size_t>(it - kFields.begin());
    if (seen[index]) return std::unexpected("duplicate field `" + key + "`");
    seen[index] = true;
    if (auto read = read_field(index, field, out); !read) return std::unexpected(read.error());
  }
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!seen[i]) return std::unexpected("missing field `" + std::string(kFields[i]) + "`");
  }
  return out;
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
