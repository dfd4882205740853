/*
 * Checks what happens to a command's input before its work begins: which names the table knows,
 * how JSON text is parsed, and which error a bad argument earns. The tests turn JSON text into a
 * value with parse_json and hand it to CommandHarness::call, which answers with a result or an
 * error string. Argument errors in the table are compared whole, so a changed wording fails here.
 */
#include <gtest/gtest.h>

#include "support/commands.hpp"
#include "support/deep_json.hpp"
#include "support/temp_dir.hpp"

namespace launcher {
namespace {

using testing::CommandHarness;
using testing::IsolatedUser;

// One row of the table: args is JSON text, parsed only when its turn comes, and error is the
// complete text expected. When several keys are wrong, the first one is reported: with
// minimizeOnLaunch "yes" and bandwidthMbps "x", the error names minimizeOnLaunch.
struct ArgCase {
  const char* command;
  const char* args;
  const char* error;  // nullptr: the arguments pass
};

// Arguments are checked before any body runs, so every case below leaves the folders untouched.
const ArgCase kCases[] = {
    {"settings_set_options", R"({"minimizeOnLaunch":true,"bandwidthMbps":1,"autoUpdate":true})",
     "command settings_set_options missing required key closeToTray"},
    {"settings_set_options", R"({"bandwidthMbps":1})", "command settings_set_options missing required key minimizeOnLaunch"},
    {"settings_set_options", R"({"minimizeOnLaunch":true,"bandwidthMbps":2.5,"autoUpdate":true,"closeToTray":true})",
     "invalid args `bandwidthMbps` for command `settings_set_options`: invalid type: floating point `2.5`, expected u32"},
    {"settings_set_options", R"({"minimizeOnLaunch":true,"bandwidthMbps":2.0,"autoUpdate":true,"closeToTray":true})",
     "invalid args `bandwidthMbps` for command `settings_set_options`: invalid type: floating point `2.0`, expected u32"},
    {"settings_set_options", R"({"minimizeOnLaunch":true,"bandwidthMbps":-1,"autoUpdate":true,"closeToTray":true})",
     "invalid args `bandwidthMbps` for command `settings_set_options`: invalid value: integer `-1`, expected u32"},
    {"settings_set_options", R"({"minimizeOnLaunch":true,"bandwidthMbps":4294967296,"autoUpdate":true,"closeToTray":true})",
     "invalid args `bandwidthMbps` for command `settings_set_options`: invalid value: integer `4294967296`, expected u32"},
    {"settings_set_options", R"({"minimizeOnLaunch":"yes","bandwidthMbps":"x","autoUpdate":true,"closeToTray":true})",
     "invalid args `minimizeOnLaunch` for command `settings_set_options`: invalid type: string \"yes\", expected a boolean"},
    {"settings_set_options", R"({"minimizeOnLaunch":true,"bandwidthMbps":4294967295,"autoUpdate":true,"closeToTray":true,"extra":[1]})",
     nullptr},
    {"settings_set_install_dir", R"({})", "command settings_set_install_dir missing required key dir"},
    {"settings_set_install_dir", R"({"dir":null})",
     "invalid args `dir` for command `settings_set_install_dir`: invalid type: null, expected a string"},
    {"game_sync", R"({"verify":true})", "command game_sync missing required key manifest"},
    {"game_launch", R"({"manifest":{"version":"1","executable":"x","files":[],"baseUrl":"http://h/","realmlist":"r"},"ticket":5})",
     "invalid args `ticket` for command `game_launch`: invalid type: integer `5`, expected a string"},
    {"tray_set_labels", R"({"open":"Open"})", "command tray_set_labels missing required key quit"},
};

// A new user for each row keeps files written by the passing row out of the folder check of the
// rows after it. The bandwidth rows mark the edge of u32: 4294967295 passes and 4294967296 is
// refused. 2.0 is refused too, because the form of the number counts and not only its value.
TEST(CommandArguments, FollowTheTableRules) {
  for (const auto& c : kCases) {
    IsolatedUser user;
    CommandHarness harness(user.env);
    auto args = parse_json(c.args);
    ASSERT_TRUE(args) << c.args;
    auto result = harness.call(c.command, *args);
    if (c.error == nullptr) {
      EXPECT_TRUE(result) << c.args << " -> " << result.error();
    } else {
      ASSERT_FALSE(result) << c.args;
      EXPECT_EQ(result.error(), c.error);
      EXPECT_FALSE(std::filesystem::exists(user.settings_dir())) << c.args;
    }
  }
}

TEST(CommandArguments, LaunchAcceptsAbsentOrNullOptionalValues) {
  IsolatedUser user;
  CommandHarness harness(user.env);
  // The table above refuses a ticket of 5; null in its place has to get past the type check.
  auto result = harness.call("game_launch", *parse_json(R"({"manifest":{"version":"1","executable":"x","files":[],"baseUrl":"http://h/","realmlist":"r"},"ticket":null})"));
  // Whatever the body answers, it is not an argument error.
  if (!result) {
    EXPECT_EQ(result.error().find("invalid args"), std::string::npos) << result.error();
  }
}

TEST(CommandTable, NamesAreExactAndCaseSensitive) {
  for (auto name : {"game_check", "game_sync", "game_cancel", "game_launch", "game_options_get", "game_options_set",
                    "settings_get", "settings_set_options", "settings_set_install_dir", "settings_get_wine",
                    "settings_set_wine", "tray_set_labels", "support_log"}) {
    EXPECT_TRUE(CommandTable::has(name)) << name;
  }
  // Near misses of real names: other case, a hyphen, a trailing space. The last is a shell
  // operation, a kind of name this table does not hold.
  for (auto name : {"Settings_get", "SETTINGS_GET", "settings-get", "settings_get ", "", "shell:app.version"}) {
    EXPECT_FALSE(CommandTable::has(name)) << name;
  }
}

TEST(ParseJson, KeepsRepeatedKeysForStrictReaders) {
  auto json = parse_json(R"({"a":1,"b":{"c":1,"c":2},"a":3})");
  ASSERT_TRUE(json);
  // Each call looks at the keys of one object: the outer one repeats a, the inner one repeats c.
  EXPECT_EQ(duplicate_key(*json), "a");
  EXPECT_EQ(duplicate_key((*json)["b"]), "c");
  // Both entries named a are kept beside b, which makes three.
  EXPECT_EQ(json->size(), 3u);
  EXPECT_FALSE(parse_json("{\"a\":1} x"));
  // The byte 0xFF occurs in no valid UTF-8 text.
  EXPECT_FALSE(parse_json("\"\xff\""));
}

TEST(ParseJson, DeepNestingIsAnErrorNotACrash) {
  auto shallow = parse_json(testing::deep_json(250));  // 500 levels: objects and arrays
  ASSERT_TRUE(shallow) << shallow.error();
  EXPECT_EQ((*shallow)["z"]["w"], 3);
  EXPECT_EQ(shallow->dump().size(), testing::deep_json(250).size());
  // deep_json adds two levels per step, so 257 gives 514, just past the limit of 512. 100000 gives
  // 200000, enough to exhaust the stack of a parser that recursed without a limit.
  for (std::size_t levels : {257u, 100000u}) {
    auto deep = parse_json(testing::deep_json(levels));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().detail, "nesting deeper than 512 levels");
  }
}

}  // namespace
}  // namespace launcher
