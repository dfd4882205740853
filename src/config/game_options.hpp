#pragma once
// The six game options the launcher edits, and their keys in "Config.wtf".
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_file.hpp"
#include "base/json.hpp"

namespace launcher::config {

struct GameOptions {
  std::string display = "maximized";  // "fullscreen", "windowed" or "maximized"
  std::string resolution;             // "1920x1080"; empty keeps the client's choice
  bool vsync = true;
  std::uint32_t max_fps = 0;  // 0: no cap
  bool sound = true;
  float volume = 1.0f;  // 0.0 to 1.0

  bool operator==(const GameOptions&) const = default;
};

// Highest frame-rate cap written.
inline constexpr std::uint32_t kMaxFps = 300;

// Reading never fails: values that do not parse give the defaults above.
GameOptions read_game_options(std::string_view text);

// gxWindow, gxMaximize, gxVSync, maxFPS, Sound_EnableAllSound, Sound_MasterVolume, then
// gxResolution only when the resolution qualifies.
UpdateList game_options_updates(const GameOptions& options);

// The trimmed resolution when it is digits, a lower-case x and digits (1 to 5 each).
std::optional<std::string> qualified_resolution(std::string_view resolution);
// Clamped to 0 to 1, two decimals.
std::string volume_text(float volume);
// Trimmed decimal u32 with an optional leading plus; 0 otherwise.
std::uint32_t parse_max_fps(std::string_view value);

// The strict reading of the page's record: every field present and of its type, no field twice.
Result<GameOptions> read_game_options_json(const Json& value);
Json game_options_json(const GameOptions& options);

}  // namespace launcher::config
