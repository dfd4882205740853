/*
 * Checks the game_options_get and game_options_set commands on a temporary install folder in which
 * no game is started. Get reads Config.wtf and answers the options together with whether they may
 * be edited; set turns options into SET lines and merges them into the same file. Editing needs
 * either the WTF folder or an install record, so most tests create one of them first. The rest
 * covers a file that cannot be read, missing user folders and malformed arguments.
 */
#include <gtest/gtest.h>

#include "support/system.hpp"

#include "config/game_fixture.hpp"
#include "install/records.hpp"
#include "support/commands.hpp"

namespace launcher::testing {
namespace {

// These are the values get answers for each key the file does not hold, and also for a file it
// cannot read.
Json defaults() {
  return {{"display", "maximized"}, {"resolution", ""}, {"vsync", true}, {"maxFps", 0}, {"sound", true}, {"volume", 1.0}};
}

class GameOptionsCommands : public ::testing::Test {
 protected:
  GameFolder folder;
  CommandHarness harness{folder.user.env};
};

TEST_F(GameOptionsCommands, WithoutWtfFolderNothingIsEditableOrCreated) {
  auto get = harness.call("game_options_get");
  ASSERT_TRUE(get) << get.error();
  // The extra parentheses keep the commas within the braces from being taken as separators of the
  // macro's arguments.
  EXPECT_EQ(*get, (Json{{"editable", false}, {"running", false}, {"options", defaults()}}));
  // Set answers not_found and does not create the folder: without WTF or a record there is no sign
  // of a client here.
  EXPECT_EQ(harness.call("game_options_set", {{"options", defaults()}}), std::unexpected(std::string("not_found")));
  EXPECT_FALSE(std::filesystem::exists(folder.install / "WTF"));
}

// Right after an install the client has not made its "WTF" folder yet: its options are already
// editable, and saving creates the folder and the file as the launch would.
TEST_F(GameOptionsCommands, AnInstalledClientBeforeItsFirstStartIsEditable) {
  // One recorded file is enough for the client to count as installed while the WTF folder is still
  // absent.
  ASSERT_TRUE(install::save_records(user_folders(folder.user.env).records_file(), {{"Duskhollow.exe", {std::string(64, 'a'), 4, 1}}}));
  auto get = harness.call("game_options_get");
  ASSERT_TRUE(get) << get.error();
  EXPECT_EQ(*get, (Json{{"editable", true}, {"running", false}, {"options", defaults()}}));

  Json options = defaults();
  options["display"] = "fullscreen";
  auto set = harness.call("game_options_set", {{"options", options}});
  ASSERT_TRUE(set) << set.error();
  // Fullscreen writes "0" for both window keys. The empty resolution does not qualify, so there is
  // no gxResolution line.
  EXPECT_EQ(read_text(folder.config_file()),
            "SET gxWindow \"0\"\r\nSET gxMaximize \"0\"\r\nSET gxVSync \"1\"\r\nSET maxFPS \"0\"\r\n"
            "SET Sound_EnableAllSound \"1\"\r\nSET Sound_MasterVolume \"1.00\"\r\n");
}

TEST_F(GameOptionsCommands, SetWritesTheKeysAndGetReadsThemBack) {
  // An empty folder suffices; Config.wtf itself need not exist for the options to be editable.
  std::filesystem::create_directories(folder.install / "WTF");
  auto get = harness.call("game_options_get");
  ASSERT_TRUE(get);
  EXPECT_EQ(*get, (Json{{"editable", true}, {"running", false}, {"options", defaults()}}));

  Json options = {{"display", "windowed"}, {"resolution", "1920x1080"}, {"vsync", false},
                  {"maxFps", 144}, {"sound", true}, {"volume", 0.5}};
  auto set = harness.call("game_options_set", {{"options", options}});
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(*set, Json(nullptr));
  EXPECT_EQ(read_text(folder.config_file()),
            "SET gxWindow \"1\"\r\nSET gxMaximize \"0\"\r\nSET gxVSync \"0\"\r\nSET maxFPS \"144\"\r\n"
            "SET Sound_EnableAllSound \"1\"\r\nSET Sound_MasterVolume \"0.50\"\r\nSET gxResolution \"1920x1080\"\r\n");
  get = harness.call("game_options_get");
  ASSERT_TRUE(get);
  // The volume is stored with two decimals, so the round trip is exact for 0.5; a value such as
  // 0.333 would come back as 0.33.
  EXPECT_EQ((*get)["options"], options);
}

// The client may have written Latin-1 names: the player's other settings survive an edit.
TEST_F(GameOptionsCommands, NonUtf8ConfigurationKeepsItsOtherLines) {
  // \xC9 and \xE9 are single Latin-1 bytes and not valid UTF-8, so any decoding of the whole file
  // would fail on these lines or alter them.
  std::string latin1 = "SET accountName \"JOS\xC9\"\r\n";
  std::string chat = "SET lastCharacter \"Ang\xE9lique\"\r\n";
  write_text(folder.config_file(), latin1 + "SET gxResolution \" 800x600 \"\r\nSET maxFPS \"+60\"\r\n" + chat);
  auto get = harness.call("game_options_get");
  ASSERT_TRUE(get);
  // Get hands the resolution over with its blanks, while "+60" is read as the number 60.
  EXPECT_EQ((*get)["options"]["resolution"], " 800x600 ");
  EXPECT_EQ((*get)["options"]["maxFps"], 60);

  Json options = (*get)["options"];
  options["maxFps"] = 500;
  ASSERT_TRUE(harness.call("game_options_set", {{"options", options}}));
  // Keys already in the file change on their own line: the resolution is trimmed and 500 is capped
  // to 300. The missing keys go to the end in their fixed order, and the Latin-1 lines keep their
  // bytes and places.
  EXPECT_EQ(read_text(folder.config_file()),
            latin1 + "SET gxResolution \"800x600\"\r\nSET maxFPS \"300\"\r\n" + chat +
                "SET gxWindow \"1\"\r\nSET gxMaximize \"1\"\r\nSET gxVSync \"1\"\r\nSET Sound_EnableAllSound \"1\"\r\n"
                "SET Sound_MasterVolume \"1.00\"\r\n");
}

TEST_F(GameOptionsCommands, AFileThatCannotBeReadIsNotReplaced) {
  std::filesystem::create_directories(folder.install / "WTF");
  // A link to itself exists but cannot be read. Get then falls back to the defaults, whereas set
  // must refuse, because writing would lose whatever the file stands for.
  MAKE_LINK_OR_SKIP("Config.wtf", folder.config_file());
  auto get = harness.call("game_options_get");
  ASSERT_TRUE(get);
  EXPECT_EQ((*get)["options"], defaults());
  EXPECT_EQ(harness.call("game_options_set", {{"options", defaults()}}), std::unexpected(std::string("disk")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.config_file()));
}

TEST(GameCommandsWithoutUserFolders, AnswerDisk) {
  SKIP_ON_WINDOWS("the per-user folders are the system's known folders, always there");
  // With no variables at all, the per-user folders cannot be worked out, and the commands that
  // need them answer "disk".
  platform::MapEnvironment nobody;
  CommandHarness harness{nobody};
  EXPECT_EQ(harness.call("game_options_get"), std::unexpected(std::string("disk")));
  EXPECT_EQ(harness.call("game_options_set", {{"options", defaults()}}), std::unexpected(std::string("disk")));
  // The manifest is well formed, so the answer is about the folders and not about the arguments.
  EXPECT_EQ(harness.call("game_launch", {{"manifest", GameFolder::manifest("game.sh")}}),
            std::unexpected(std::string("disk")));
  for (const char* name : {"settings_get", "settings_get_wine", "support_log"}) {
    EXPECT_EQ(harness.call(name), std::unexpected(std::string("disk"))) << name;
  }
  // what needs no folder goes on answering
  EXPECT_EQ(harness.call("game_cancel"), Json(nullptr));
}

TEST_F(GameOptionsCommands, ArgumentErrorsComeFromTheCommandLayer) {
  // The folder makes the options editable, so a set that got past the argument checks would leave
  // a Config.wtf for the last check to find.
  std::filesystem::create_directories(folder.install / "WTF");
  Json partial = defaults();
  // Two fields are missing, but the error names only vsync, the one that comes first in the order
  // of the fields.
  partial.erase("vsync");
  partial.erase("volume");
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "command game_options_set missing required key options"},
      {{{"options", partial}}, "invalid args `options` for command `game_options_set`: missing field `vsync`"},
      {{{"options", "fullscreen"}},
       "invalid args `options` for command `game_options_set`: invalid type: string \"fullscreen\", expected struct GameOptions"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(harness.call("game_options_set", args), std::unexpected(error));
  EXPECT_FALSE(std::filesystem::exists(folder.config_file()));
}

}  // namespace
}  // namespace launcher::testing
