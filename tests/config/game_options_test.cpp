/*
 * Checks how game options are read from the configuration text, turned into updates for it, and
 * exchanged as JSON. Reading the text is lenient: a missing or unusable value gives a fallback.
 * Writing produces an ordered list of keys and values that update_config_text applies, and some
 * tests read the result back to show what survives the trip. JSON input is strict, and its errors
 * name the fault.
 */
#include <gtest/gtest.h>

#include "config/game_options.hpp"

namespace launcher::config {
namespace {

// Ends the line with CR LF, so that calls can be joined with "+" into a text of several lines.
std::string set(std::string_view key, std::string_view value) {
  return "SET " + std::string(key) + " \"" + std::string(value) + "\"\r\n";
}

TEST(ReadGameOptions, MissingKeysGiveTheDefaults) {
  // The values stand for display, resolution, vsync, frame rate, sound and volume, in that order.
  GameOptions expected{"maximized", "", true, 0, true, 1.0f};
  EXPECT_EQ(read_game_options(""), expected);
}

// gxWindow decides first: "0", once trimmed, means fullscreen whatever gxMaximize says. Otherwise
// gxMaximize "0" means windowed and other values mean maximized. The texts are compared, not their
// numbers, so "00" does not count as zero.
TEST(ReadGameOptions, DisplayFromWindowAndMaximize) {
  const std::pair<std::string, std::string> cases[] = {
      {set("gxWindow", "0") + set("gxMaximize", "1"), "fullscreen"},
      {set("gxWindow", " 0\t") + set("gxMaximize", "0"), "fullscreen"},
      {set("gxWindow", "1") + set("gxMaximize", "0"), "windowed"},
      {set("gxMaximize", "0"), "windowed"},
      {set("gxWindow", "1") + set("gxMaximize", "1"), "maximized"},
      {set("gxWindow", "00") + set("gxMaximize", "false"), "maximized"},
  };
  for (const auto& [text, display] : cases) EXPECT_EQ(read_game_options(text).display, display) << text;
}

// The trimmed text is compared with "0", so "00", "false" and an empty value all read as true.
// Trimming covers the no-break space too.
TEST(ReadGameOptions, BooleansAreFalseOnlyForZero) {
  const std::pair<std::string, bool> cases[] = {
      {"0", false}, {" 0 ", false}, {"\u00A00", false}, {"1", true}, {"00", true}, {"false", true}, {"2", true}, {"", true},
  };
  for (const auto& [value, expected] : cases) {
    auto options = read_game_options(set("gxVSync", value) + set("Sound_EnableAllSound", value));
    EXPECT_EQ(options.vsync, expected) << value;
    EXPECT_EQ(options.sound, expected) << value;
  }
}

// White space around the number and one plus sign are accepted. What does not fit 32 bits gives 0
// and is not clamped: 4294967295 is kept, 4294967296 becomes 0.
TEST(ReadGameOptions, MaxFpsIsAnUnsignedDecimal) {
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"+60", 60},  {" 144 ", 144}, {"500", 500}, {"007", 7},     {"4294967295", 4294967295u},
      {"-1", 0},    {"60.5", 0},    {"abc", 0},   {"4294967296", 0}, {"+", 0}, {"++1", 0}, {"+-1", 0}, {"", 0},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(read_game_options(set("maxFPS", value)).max_fps, expected) << value;
  }
}

// Two ways lead to 1.0: clamping a number that is too large, such as "2", and the fallback for
// text that is not wholly a number, such as "0.5x".
TEST(ReadGameOptions, VolumeIsClampedAndFallsBackToFull) {
  const std::pair<std::string, float> cases[] = {
      {"0.5", 0.5f}, {" .25 ", 0.25f}, {"+0.3", 0.3f}, {"1e-1", 0.1f}, {"2", 1.0f}, {"-1", 0.0f},
      {"loud", 1.0f}, {"NaN", 1.0f}, {"inf", 1.0f}, {"0.5x", 1.0f}, {"", 1.0f},
      // beyond a float: the infinity or zero it saturates to, then clamped
      {"-1e400", 0.0f}, {"1e-60", 0.0f}, {"-1e-60", 0.0f}, {"1e400", 1.0f}, {"1e-400", 0.0f}, {"3e38", 1.0f}, {"4e38", 1.0f},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(read_game_options(set("Sound_MasterVolume", value)).volume, expected) << value;
  }
  // Negative zero compares equal to zero, so the table could not catch it; only the sign bit tells
  // them apart.
  EXPECT_FALSE(std::signbit(read_game_options(set("Sound_MasterVolume", "-0")).volume));
}

TEST(ReadGameOptions, ResolutionIsKeptVerbatim) {
  // Reading keeps all the spaces. Trimming and checking happen only when the options are written.
  EXPECT_EQ(read_game_options(set("gxResolution", " 1920 x 1080 ")).resolution, " 1920 x 1080 ");
}

// Other tests pick entries by position, so the order is part of the contract. The resolution comes
// last, and leaving it out moves none of the others.
TEST(GameOptionsUpdates, WritesTheKeysInTheirOrder) {
  GameOptions options{"windowed", "1920x1080", false, 144, true, 0.5f};
  UpdateList expected{{"gxWindow", "1"}, {"gxMaximize", "0"}, {"gxVSync", "0"}, {"maxFPS", "144"},
                      {"Sound_EnableAllSound", "1"}, {"Sound_MasterVolume", "0.50"}, {"gxResolution", "1920x1080"}};
  EXPECT_EQ(game_options_updates(options), expected);
}

// A display mode that is neither "fullscreen" nor "windowed", the empty one included, is written
// as maximized.
TEST(GameOptionsUpdates, EachDisplayModeSetsTheWindowAndMaximizeKeys) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"fullscreen", "0", "0"}, {"windowed", "1", "0"}, {"maximized", "1", "1"}, {"borderless", "1", "1"}, {"", "1", "1"},
  };
  for (const auto& [display, window, maximize] : cases) {
    auto list = game_options_updates({display, "", true, 0, true, 1.0f});
    EXPECT_EQ(list[0].second, window) << display;
    EXPECT_EQ(list[1].second, maximize) << display;
  }
  auto text = update_config_text("", game_options_updates({"borderless", "", true, 0, true, 1.0f}));
  // An unknown mode does not survive the trip: "borderless" is written as "1" and "1", which reads
  // back as "maximized".
  EXPECT_EQ(read_game_options(text).display, "maximized");
}

// The cap of 300 applies to writing only. A file with 500 reads as 500, and saving those options
// again stores 300, while 0 stays 0.
TEST(GameOptionsUpdates, CapsTheFrameRateButReadsWhatTheClientWrote) {
  auto list = game_options_updates({"maximized", "", true, 500, true, 1.0f});
  EXPECT_EQ(list[3], (std::pair<std::string, std::string>{"maxFPS", "300"}));
  EXPECT_EQ(game_options_updates({"maximized", "", true, 0, true, 1.0f})[3].second, "0");
  EXPECT_EQ(read_game_options(set("maxFPS", "500")).max_fps, 500u);
}

// After trimming, a resolution needs ASCII digits on both sides of a lower-case "x", at most five
// on each: "12345x12345" passes, "123456x1" does not. The last case starts with an Arabic-Indic
// digit, which does not count.
TEST(GameOptionsUpdates, ResolutionOnlyWhenItQualifies) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"1920x1080", "1920x1080"}, {"800x600", "800x600"}, {" 800x600\t", "800x600"}, {"12345x12345", "12345x12345"},
      {"1920X1080", std::nullopt}, {"1920 x 1080", std::nullopt}, {"123456x1", std::nullopt},
      {"1920x1080x2", std::nullopt}, {"x1080", std::nullopt}, {"1920x", std::nullopt}, {"", std::nullopt},
      {"\u0661920x1080", std::nullopt},
  };
  for (const auto& [resolution, expected] : cases) {
    EXPECT_EQ(qualified_resolution(resolution), expected) << resolution;
    auto list = game_options_updates({"maximized", resolution, true, 0, true, 1.0f});
    // Six entries are always written; the seventh is gxResolution.
    EXPECT_EQ(list.size(), expected ? 7u : 6u) << resolution;
  }
  // A resolution that does not qualify leaves the stored line alone.
  auto text = update_config_text(set("gxResolution", "1024x768"), game_options_updates({"maximized", "big", true, 0, true, 1.0f}));
  EXPECT_EQ(read_game_options(text).resolution, "1024x768");
}

TEST(VolumeText, ClampedWithTwoDecimals) {
  const std::pair<float, std::string> cases[] = {
      {0.5f, "0.50"}, {0.333f, "0.33"}, {1.5f, "1.00"}, {1.0f, "1.00"}, {0.0f, "0.00"},
      {-0.0f, "0.00"}, {-0.2f, "0.00"}, {0.999f, "1.00"}, {0.07f, "0.07"},
  };
  for (const auto& [volume, text] : cases) EXPECT_EQ(volume_text(volume), text) << volume;
}

TEST(GameOptionsJson, ReadsEveryFieldStrictlyAndNamesTheFault) {
  // The unknown key "extra" is ignored, and the integer 1 is accepted as a volume.
  Json full = Json::parse(R"({"display":"windowed","resolution":"","vsync":true,"maxFps":60,"sound":false,"volume":1,"extra":[]})");
  auto read = read_game_options_json(full);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (GameOptions{"windowed", "", true, 60, false, 1.0f}));

  // When several fields are missing, the first in field order is named: the second text lacks both
  // vsync and volume, and the error names vsync.
  const std::pair<std::string, std::string> failures[] = {
      {R"({})", "missing field `display`"},
      {R"({"display":"x","resolution":"","maxFps":1,"sound":true})", "missing field `vsync`"},
      {R"({"display":"x","display":"y","resolution":"","vsync":true,"maxFps":1,"sound":true,"volume":1})",
       "duplicate field `display`"},
      {R"({"display":"x","resolution":"","vsync":true,"maxFps":2.5,"sound":true,"volume":1})",
       "invalid type: floating point `2.5`, expected u32"},
      {R"({"display":"x","resolution":"","vsync":true,"maxFps":-1,"sound":true,"volume":1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"display":"x","resolution":"","vsync":1,"maxFps":1,"sound":true,"volume":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"display":"x","resolution":"","vsync":true,"maxFps":1,"sound":true,"volume":"0.5"})",
       "invalid type: string \"0.5\", expected f32"},
      {R"([])", "invalid type: sequence, expected struct GameOptions"},
  };
  for (const auto& [text, error] : failures) {
    // A repeated key has to survive parsing to be reported as a duplicate; Json::parse, as used
    // above, would keep just one of the two.
    auto json = parse_json(text);
    ASSERT_TRUE(json) << text;
    auto result = read_game_options_json(*json);
    ASSERT_FALSE(result) << text;
    // The detail is the bare message, without the "invalid args" opening that a command puts
    // before it.
    EXPECT_EQ(result.error().detail, error);
  }
}

TEST(GameOptionsJson, AnswersTheShortestVolume) {
  auto json = game_options_json({"fullscreen", "800x600", false, 30, true, 0.3f});
  // A float 0.3 widened to a double would print as 0.30000001192092896. The answer must show the
  // shortest text that still gives the same float.
  EXPECT_EQ(json.dump(), R"({"display":"fullscreen","resolution":"800x600","vsync":false,"maxFps":30,"sound":true,"volume":0.3})");
}

}  // namespace
}  // namespace launcher::config
