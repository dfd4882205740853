/*
 * Checks how the player's settings are written, read back, changed by commands and kept private on
 * disk, and how the game folder is chosen at start-up. Most tests build an IsolatedUser, let
 * find_user_folders or user_folders turn its environment into paths, act through the settings
 * functions or a CommandHarness, and then look at the files themselves. The log is shared by the
 * whole process, so a test that starts it also has to shut it down before the next test runs.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/log.hpp"
#include "install/records.hpp"
#include "lib/log_setup.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"
#include "support/commands.hpp"
#include "support/deep_json.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folders.hpp"

namespace launcher::settings {
namespace {

using launcher::testing::absolute_text;
using launcher::testing::IsolatedUser;
using launcher::testing::read_text;
using launcher::testing::user_folders;
using launcher::testing::write_text;

using launcher::testing::mode_of;

// The login token, the records and the logs are the player's alone, also in folders an
// earlier version made open to everyone.
TEST(PrivateFiles, PerUserFoldersAre0700AndTheirFiles0600) {
  SKIP_ON_WINDOWS("file modes; the per-user folders' access lists are the system's");
  namespace fs = std::filesystem;
  IsolatedUser user;
  // Folder and file exist beforehand with wide modes, so the checks below prove that saving
  // tightens what it finds and does not merely create new files with the right mode.
  fs::create_directories(user.settings_dir());
  fs::permissions(user.settings_dir(), fs::perms(0755));
  write_text(user.settings_dir() / "settings.json", "{}");
  fs::permissions(user.settings_dir() / "settings.json", fs::perms(0644));
#ifndef _WIN32
  ::umask(022);
#endif

  // The umask is now fixed at 022, so the modes checked below do not depend on the shell that runs
  // the tests. An ordinary file made with 0666 would come out as 0644.
  auto folders = find_user_folders(user.env);
  ASSERT_TRUE(save_settings(*folders, Settings{}));
  ASSERT_TRUE(install::save_records(folders->records_file(), {}));
  init_log_for_user(folders, log::Console::None);
  log::info("started");
  // Closes the log before the modes are read, and leaves none running for the next test.
  log::shutdown();

  EXPECT_EQ(mode_of(user.settings_dir()), 0700u);
  EXPECT_EQ(mode_of(user.settings_dir() / "settings.json"), 0600u);
  EXPECT_EQ(mode_of(user.settings_dir() / "installed.json"), 0600u);
  EXPECT_EQ(mode_of(user.local_dir()), 0700u);
  EXPECT_EQ(mode_of(user.local_dir() / "logs"), 0700u);
  EXPECT_EQ(mode_of(user.local_dir() / "logs" / "Duskhollow.log"), 0600u);
  EXPECT_EQ(mode_of(user.local_dir() / "logs" / "launcher.log"), 0600u);

  // Files other programs read keep their usual mode.
  std::filesystem::create_directories(user.home());
  // The counterpart of the private files: the access argument decides the mode, and Shared has to
  // stay readable by others even though the same launcher writes it.
  ASSERT_TRUE(platform::write_file_atomic(user.home() / "shared.desktop", "x", platform::FileAccess::Shared));
  EXPECT_EQ(mode_of(user.home() / "shared.desktop"), 0644u);
}

// An older version left the record open to everyone, and a run with nothing to do writes
// nothing: reading the record is what tightens it.
TEST(PrivateFiles, ReadingTheRecordTightensItsFolderAndFile) {
  SKIP_ON_WINDOWS("file modes; the per-user folders' access lists are the system's");
  namespace fs = std::filesystem;
  IsolatedUser user;
  fs::create_directories(user.settings_dir());
  write_text(user.settings_dir() / "installed.json", R"({"Game.exe":{"sha256":"00","size":1,"mtime":2}})");
  fs::permissions(user.settings_dir(), fs::perms(0755));
  fs::permissions(user.settings_dir() / "installed.json", fs::perms(0644));
  // The entry has to survive as well: tightening the modes must not cost the record its content.
  EXPECT_EQ(install::load_records(user.settings_dir() / "installed.json").size(), 1u);
  EXPECT_EQ(mode_of(user.settings_dir()), 0700u);
  EXPECT_EQ(mode_of(user.settings_dir() / "installed.json"), 0600u);
}

TEST(SettingsFile, WrittenFormIsExact) {
  Settings s;
  s.install_dir = std::filesystem::path("C:\\Games\\Duskhollow");
  s.bandwidth_mib_per_s = 12;
  s.close_to_tray = false;
  // The whole text is compared, which fixes the key order, the two-space indent and the missing
  // newline at the end. Each backslash of the path is doubled once for JSON and once more for the
  // C++ literal. The field bandwidth_mib_per_s is stored under the key bandwidthMbps.
  EXPECT_EQ(write_settings_text(s),
            "{\n  \"installDir\": \"C:\\\\Games\\\\Duskhollow\",\n  \"minimizeOnLaunch\": true,\n"
            "  \"bandwidthMbps\": 12,\n  \"autoUpdate\": true,\n  \"closeToTray\": false\n}");
  // An unset folder is written as null and not left out. The 23 characters run from the opening
  // brace to the comma after null.
  EXPECT_EQ(write_settings_text(Settings{}).substr(0, 23), "{\n  \"installDir\": null,");
  EXPECT_EQ(parse_settings_text(write_settings_text(s)), s);
  // The Wine command is written only once chosen, after the others.
  s.wine_command = "/opt/wine-staging/bin/wine";
  EXPECT_EQ(write_settings_text(s),
            "{\n  \"installDir\": \"C:\\\\Games\\\\Duskhollow\",\n  \"minimizeOnLaunch\": true,\n"
            "  \"bandwidthMbps\": 12,\n  \"autoUpdate\": true,\n  \"closeToTray\": false,\n"
            "  \"wineCommand\": \"/opt/wine-staging/bin/wine\"\n}");
  // Reading back what was written must give equal settings, now with the optional last key
  // present.
  EXPECT_EQ(parse_settings_text(write_settings_text(s)), s);
}

// Unknown keys are skipped and missing ones take their defaults, but one bad value discards the
// whole text. With bandwidthMbps "10" beside closeToTray false, the result is the plain defaults
// and not no_tray, so a half-understood file never yields a mixture.
TEST(SettingsFile, ReadingIsTolerantAndAllOrNothing) {
  Settings defaults;
  Settings no_tray;
  no_tray.close_to_tray = false;
  // The array form gives the values by position, in the order of the written keys: folder first,
  // then minimizeOnLaunch. Positions left out at the end keep their defaults, so two entries are
  // enough.
  Settings array_form;
  array_form.install_dir = std::filesystem::path("/g");
  array_form.minimize_on_launch = false;
  Settings big;
  big.bandwidth_mib_per_s = 5000;
  Settings wine;
  wine.wine_command = "wine-staging";
  wine.close_to_tray = false;

  // The text is a std::string because some rows hold a NUL byte, which a C string would end at.
  // Their lengths are given by hand: the object takes 22 characters, so 23 includes the NUL and 24
  // the brace after it. Both rows must be refused, as must a byte order mark in front and a key
  // given twice with the same value.
  struct Case {
    std::string text;
    Settings expected;
  } cases[] = {
      {R"({"closeToTray": false})", no_tray},
      {R"({"closeToTray": false, "future": {"x": 1}})", no_tray},
      {R"({"wineCommand": "wine-staging", "closeToTray": false})", wine},
      {R"({"wineCommand": null, "closeToTray": false})", no_tray},
      {R"({"wineCommand": 1, "closeToTray": false})", defaults},
      {R"(  ["/g", false]  )", array_form},
      {R"({"bandwidthMbps": 5000})", big},  // above the command's cap, used as it stands
      {R"({"bandwidthMbps": "10", "closeToTray": false})", defaults},
      {R"({"bandwidthMbps": -1})", defaults},
      {R"({"bandwidthMbps": 1.0})", defaults},
      {R"({"bandwidthMbps": 4294967296})", defaults},
      {R"({"closeToTray": false, "closeToTray": false})", defaults},
      {R"({"closeToTray": false} x)", defaults},
      {R"(["/g", false, 0, true, true, 1])", defaults},
      {R"(["/g", false, 0, true, true, "wine"])", defaults},  // the array form stays at five
      {R"({"installDir": 3})", defaults},
      {"{\"installDir\": \"\xff\"}", defaults},
      {"", defaults},
      {"null", defaults},
      {"\xEF\xBB\xBF{\"closeToTray\": false}", defaults},
      {std::string("{\"closeToTray\": false}\0", 23), defaults},
      {std::string("{\"closeToTray\": false}\0{", 24), defaults},
      {testing::deep_json(100000), defaults},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_settings_text(c.text), c.expected) << c.text;
}

TEST(SettingsCommands, FirstReadGivesDefaultsAndCreatesNothing) {
  IsolatedUser user;
  launcher::testing::CommandHarness harness(user.env);
  auto answer = harness.call("settings_get");
  ASSERT_TRUE(answer);
  // The answer names the default game folder although none is stored, and has no wineCommand key
  // while no Wine command is chosen. A bandwidth of 0 is the default.
  EXPECT_EQ(answer->dump(), R"({"installDir":)" + Json(platform::path_text(user.home() / "Games" / "Duskhollow")).dump() +
                                R"(,"minimizeOnLaunch":true,"bandwidthMbps":0,"autoUpdate":true,"closeToTray":true})");
  // Reading must not even create the configuration folder.
  EXPECT_FALSE(std::filesystem::exists(user.root.path() / "config"));
}


// Relative XDG values are ignored; with no home either, the failure is kept with its reason.
TEST(UserFolders, WithoutAHomeFolderThereAreNone) {
  SKIP_ON_WINDOWS("the known folders are always there");
  // The relative configuration folder is skipped and there is no HOME to fall back on. The valid
  // data folder does not help, because without a place for the settings the whole lookup fails.
  platform::MapEnvironment env{{{"XDG_CONFIG_HOME", "relative/config"}, {"XDG_DATA_HOME", "/data"}}};
  auto folders = find_user_folders(env);
  ASSERT_FALSE(folders);
  // An error has two sides: answer() is the short word a command gives back, detail holds the
  // reason in full.
  EXPECT_EQ(folders.error().answer(), "disk");
  EXPECT_NE(folders.error().detail.find("HOME is not set"), std::string::npos) << folders.error().detail;
}

// With the roaming folder known but no local one (no HOME, no XDG_DATA_HOME), what needs only
// the settings works; what needs the local folder answers "disk".
TEST(UserFolders, WithoutALocalFolderOnlyWhatNeedsItFails) {
  SKIP_ON_WINDOWS("the known folders are always there");
  IsolatedUser user;
  // An empty variable counts as one that is not set.
  user.env.set("HOME", "");
  user.env.set("XDG_DATA_HOME", "");
  auto folders = find_user_folders(user.env);
  ASSERT_TRUE(folders) << folders.error().detail;
  EXPECT_FALSE(folders->local);
  launcher::testing::CommandHarness harness(user.env);
  EXPECT_EQ(harness.call("settings_get"), CommandResult(std::unexpected(std::string("disk"))));  // no default folder
  // Storing a folder needs only the settings file. Once one is stored, settings_get has a folder
  // to report and no longer needs a default, so the call that failed above succeeds below.
  ASSERT_TRUE(harness.call("settings_set_install_dir", {{"dir", absolute_text("/games/stored")}}));
  auto got = harness.call("settings_get");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["installDir"], absolute_text("/games/stored"));
  // The log lies in the local folder, so this still fails after the settings work.
  EXPECT_EQ(harness.call("support_log"), CommandResult(std::unexpected(std::string("disk"))));
}

// Settings and data folders that are links, as dotfile managers make them, are used where
// they lead; a link to nothing fails with "disk", naming the folder.
TEST(LinkedFolders, SettingsAndDataFoldersThatAreLinksWork) {
  SKIP_ON_WINDOWS("links made by dotfile managers");
  namespace fs = std::filesystem;
  IsolatedUser user;
  auto dotfiles = user.root.path() / "dotfiles";
  fs::create_directories(dotfiles / "config");
  fs::create_directories(dotfiles / "data");
  // Only the parents are created: the last part of each path has to be free for the link.
  fs::create_directories(user.settings_dir().parent_path());
  fs::create_directories(user.local_dir().parent_path());
  fs::create_directory_symlink(dotfiles / "config", user.settings_dir());
  fs::create_directory_symlink(dotfiles / "data", user.local_dir());

  auto folders = user_folders(user.env);
  launcher::testing::CommandHarness harness(user.env);
  init_log_for_user(harness.folders, log::Console::None);
  ASSERT_TRUE(harness.call("settings_set_install_dir", {{"dir", absolute_text("/games/linked")}}));
  EXPECT_EQ(load_settings(folders).install_dir, platform::utf8_path(absolute_text("/games/linked")));
  // Looking through the real path shows that the write followed the link and did not put a folder
  // in its place.
  EXPECT_TRUE(fs::exists(dotfiles / "config" / "settings.json"));
  ASSERT_TRUE(install::save_records(folders.records_file(), {{"Game.exe", {"00", 1, 2}}}));
  EXPECT_EQ(install::load_records(dotfiles / "config" / "installed.json").size(), 1u);
  EXPECT_TRUE(platform::create_private_folder(*folders.view_storage()));
  log::info("written through the linked data folder");
  auto tail = harness.call("support_log");
  // Shut down before the next assertion, since a failed ASSERT leaves the test at once and would
  // leave the log running for the tests after it.
  log::shutdown();
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_NE(tail->get<std::string>().find("written through the linked data folder"), std::string::npos);
  EXPECT_TRUE(fs::exists(dotfiles / "data" / "logs" / "Duskhollow.log"));
  // Saving replaces files inside the folder; the link itself must still be a link afterwards.
  EXPECT_TRUE(fs::is_symlink(user.settings_dir()));

  // The link now leads nowhere. The save has to report that, and must name the link's own path,
  // which is the one the player knows, followed by a colon and the reason.
  fs::remove_all(dotfiles / "config");
  auto saved = save_settings(folders, Settings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().answer(), "disk");
  EXPECT_TRUE(saved.error().detail.starts_with(platform::path_text(user.settings_dir()) + ": ")) << saved.error().detail;
}

TEST(SettingsCommands, OptionsAreCappedAndKeepAnUnsetFolderUnset) {
  IsolatedUser user;
  launcher::testing::CommandHarness harness(user.env);
  ASSERT_TRUE(harness.call("settings_set_options", {{"minimizeOnLaunch", false}, {"bandwidthMbps", 5000},
                                                    {"autoUpdate", false}, {"closeToTray", true}}));
  auto stored = parse_settings_text(read_text(user.settings_dir() / "settings.json"));
  EXPECT_FALSE(stored.install_dir);
  // The cap belongs to the command, not to the file: 5000 sent here is stored as 1000, while 5000
  // found in a file is read as it stands.
  EXPECT_EQ(stored.bandwidth_mib_per_s, 1000u);
  EXPECT_FALSE(stored.minimize_on_launch);
  EXPECT_FALSE(stored.auto_update);

  auto answer = harness.call("settings_get");
  ASSERT_TRUE(answer);
  // The default is filled in for the answer only. Were it stored as well, the unset folder checked
  // above would have become a chosen one.
  EXPECT_EQ((*answer)["installDir"], platform::path_text(user.home() / "Games" / "Duskhollow"));
  EXPECT_EQ((*answer)["bandwidthMbps"], 1000);
}

// Only a folder that means the same wherever the launcher was started, and that the file can
// hold exactly, is stored; anything else answers "disk" and changes nothing.
TEST(SettingsCommands, InstallFolderMustBeAbsoluteAndStorable) {
  IsolatedUser user;
  launcher::testing::CommandHarness harness(user.env);
  ASSERT_TRUE(harness.call("settings_set_install_dir", {{"dir", absolute_text("/games/first")}}));
  // The empty text and the three relative ones depend on the current folder. The last is absolute,
  // but its lone byte E9 is not valid UTF-8, so JSON cannot hold it.
  for (std::string dir : {std::string(), std::string("relative/folder"), std::string("./here"), std::string("games"),
                          absolute_text("/games/caf\xe9")}) {
    EXPECT_EQ(harness.call("settings_set_install_dir", {{"dir", dir}}), CommandResult(std::unexpected(std::string("disk"))))
        << dir;
  }
  // After five refusals the first folder is still the stored one.
  EXPECT_EQ(load_settings(user_folders(user.env)).install_dir, platform::utf8_path(absolute_text("/games/first")));
  // Every stored name reads back as exactly the folder it was.
  for (std::string_view posix : {"/games/Duskhollow", "/home/joueur/Jeux/Crépuscule", "/a b/\"quoted\"/\\", "/日本/ゲーム"}) {
    // These names hold accents, spaces, quotes, a backslash and Japanese text. Each has to come
    // back unchanged both from the file and in the answer to the page, so escaping and unescaping
    // must match.
    std::string dir = absolute_text(posix);
    ASSERT_TRUE(harness.call("settings_set_install_dir", {{"dir", dir}})) << dir;
    EXPECT_EQ(load_settings(user_folders(user.env)).install_dir, platform::utf8_path(dir));
    EXPECT_EQ(harness.call("settings_get").value()["installDir"], dir);
  }
}

// Also none that a write killed halfway left behind; other files that only look alike stay.
TEST(SettingsCommands, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  IsolatedUser user;
  auto dir = user.settings_dir();
  // The 4096 leading spaces make the old file longer than the new one. Writing over it in place
  // without cutting it would leave old text behind the new object, and the parser refuses trailing
  // text.
  write_text(dir / "settings.json", std::string(4096, ' ') + R"({"installDir": "/old"})");
  // A leftover is settings.json.tmp- followed by digits, as in the first two names. The third
  // belongs to another file, and the last two have letters or nothing where the digits should be,
  // so those three must stay.
  for (const char* name : {"settings.json.tmp-123456789", "settings.json.tmp-7", "installed.json.tmp-55", "settings.json.tmp-old",
                           "settings.json.tmp-"}) {
    write_text(dir / name, "{\"installDir\":");
  }
  launcher::testing::CommandHarness harness(user.env);
  ASSERT_TRUE(harness.call("settings_set_install_dir", {{"dir", absolute_text("/new")}}));
  EXPECT_EQ(parse_settings_text(read_text(dir / "settings.json")).install_dir, platform::utf8_path(absolute_text("/new")));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(platform::path_text(e.path().filename()));
  names.erase("installed.json.lock");  // the install folder's run lock, taken while the record goes
  // The complete set is compared, so a temporary file left by this very save would show up too.
  EXPECT_EQ(names, (std::set<std::string>{"settings.json", "installed.json.tmp-55", "settings.json.tmp-old", "settings.json.tmp-"}));
}

// A temporary file that a live writer holds is not taken for a dead one's.
TEST(SettingsCommands, ATemporaryFileInUseStays) {
  SKIP_ON_WINDOWS("a live writer's file cannot be deleted there, whatever the launcher tries");
  IsolatedUser user;
  auto folders = user_folders(user.env);
  ASSERT_TRUE(save_settings(folders, Settings{}));
  // The name has the form of a leftover, so only the lock taken below can keep it from being
  // removed.
  auto busy = user.settings_dir() / "settings.json.tmp-42";
  write_text(busy, "{");
  // The result is tested twice: the attempt itself can fail, and it can also succeed without
  // getting the lock. The variable stays in scope, so the test plays the live writer during the
  // second save.
  auto held = platform::FileLock::try_take(busy);
  ASSERT_TRUE(held && *held);
  ASSERT_TRUE(save_settings(folders, Settings{}));
  EXPECT_TRUE(std::filesystem::exists(busy));
}

TEST(DefaultInstallDir, FollowsHomeElseTheLocalDataFolder) {
  IsolatedUser user;
  EXPECT_EQ(user_folders(user.env).default_install_dir, user.home() / "Games" / "Duskhollow");
  // With no games folder to be had from the home folder, the default becomes game inside the local
  // data folder, the same place the Settle tests below call the old folder.
  user.without_games_root();
  user.move_local_data(user.root.path() / "data");
  EXPECT_EQ(user_folders(user.env).default_install_dir, user.local_dir() / "game");
}

// Gives each Settle test its own user and a running log, whose text shows what settle_install_dir
// decided. The log lies directly under the root, apart from the folders being moved. Tests read it
// while it is still open, so a line has to reach the file without waiting for shutdown.
// stored_dir() reads the settings file anew on each call and is empty when no folder is stored.
class Settle : public ::testing::Test {
 protected:
  void SetUp() override { log::init(user.root.path() / "logs", log::Console::None); }
  void TearDown() override { log::shutdown(); }
  std::string log_text() { return read_text(user.root.path() / "logs" / "launcher.log"); }
  std::filesystem::path old_dir() { return user.local_dir() / "game"; }
  std::filesystem::path default_dir() { return user.home() / "Games" / "Duskhollow"; }
  std::optional<std::filesystem::path> stored_dir() { return load_settings(user_folders(user.env)).install_dir; }
  IsolatedUser user;
};

TEST_F(Settle, MovesTheOldFolderWhenTheDefaultIsFree) {
  write_text(old_dir() / "Data" / "a.MPQ", "a");
  // Needs an old folder, no stored choice and nothing at the default path. The whole tree then
  // moves, and the new place is stored so that later starts find a choice already made.
  settle_install_dir(user_folders(user.env));
  EXPECT_EQ(read_text(default_dir() / "Data" / "a.MPQ"), "a");
  EXPECT_FALSE(std::filesystem::exists(old_dir()));
  EXPECT_EQ(stored_dir(), default_dir());
  // As the log writes it: a backslash of a Windows path is escaped.
  EXPECT_NE(log_text().find("[INFO][launcher_lib] " + log::record_text("game folder: " + platform::path_text(default_dir()) +
                                                                     " (was " + platform::path_text(old_dir()) + ")")),
            std::string::npos)
      << log_text();
}

TEST_F(Settle, KeepsTheOldFolderWhenTheDefaultExists) {
  write_text(old_dir() / "a", "a");
  // Even an empty folder at the default path prevents the move: nothing is merged or replaced, and
  // the old folder is stored as the player's choice.
  std::filesystem::create_directories(default_dir());
  settle_install_dir(user_folders(user.env));
  EXPECT_TRUE(std::filesystem::exists(old_dir() / "a"));
  EXPECT_EQ(stored_dir(), old_dir());
}

TEST_F(Settle, DoesNothingWhenThereIsNothingToSettle) {
  settle_install_dir(user_folders(user.env));  // no old folder
  EXPECT_FALSE(std::filesystem::exists(user.settings_dir() / "settings.json"));

  write_text(old_dir() / "a", "a");  // folder already chosen
  // A stored choice wins although an old folder with files exists: it is neither moved nor
  // replaced in the settings.
  write_text(user.settings_dir() / "settings.json", R"({"installDir": "/chosen"})");
  settle_install_dir(user_folders(user.env));
  EXPECT_TRUE(std::filesystem::exists(old_dir() / "a"));
  EXPECT_EQ(stored_dir(), std::filesystem::path("/chosen"));

  std::filesystem::remove(user.settings_dir() / "settings.json");  // no HOME: old folder is the default
  // Old and default folder are now the same path, so there is nothing to move and nothing worth
  // storing.
  user.without_games_root();
  settle_install_dir(user_folders(user.env));
  EXPECT_FALSE(std::filesystem::exists(user.settings_dir() / "settings.json"));
  // Covers all three cases above: when nothing is settled, no line is logged either.
  EXPECT_EQ(log_text(), "");
}

// Linux allows any bytes in a name; settings.json cannot hold them, so such a folder is never stored.
TEST_F(Settle, AFolderNameThatIsNotUtf8IsNeitherMovedNorStored) {
  SKIP_ON_WINDOWS("every Windows name is UTF-16, so it has a UTF-8 form");
  // The literal is split after the byte E9 because a hex escape takes in every hex digit that
  // follows, and the e of the ending is one.
  user.env.set("XDG_DATA_HOME", (user.root.path() / "donn\xe9" "es").string());
  auto old = user.root.path() / "donn\xe9" "es" / "gg.tallowmere.launcher" / "game";
  std::filesystem::create_directories(default_dir());  // the old folder cannot move
  write_text(old / "a", "a");
  // The move is blocked and the old path cannot be written as JSON text, so neither way out is
  // left. The folder stays, nothing is stored and a warning tells why.
  settle_install_dir(user_folders(user.env));
  EXPECT_TRUE(std::filesystem::exists(old / "a"));
  EXPECT_FALSE(stored_dir());
  EXPECT_NE(log_text().find("[WARN][launcher_lib] game folder not settled: disk"), std::string::npos) << log_text();

  std::filesystem::remove(default_dir());  // now it can move to a name the file holds
  // Only the destination has to be storable. The old name is still not UTF-8, but after the move
  // it no longer needs to be written down.
  settle_install_dir(user_folders(user.env));
  EXPECT_EQ(stored_dir(), default_dir());
  EXPECT_EQ(read_text(default_dir() / "a"), "a");
}

TEST_F(Settle, AFailedSaveIsLoggedAndStartUpGoesOn) {
  write_text(old_dir() / "a", "a");
  // A plain file takes the place of the configuration folder, so the settings folder cannot be
  // created and the save fails. settle_install_dir has to return normally all the same, with the
  // warning as the sign of it.
  write_text(user.root.path() / "config", "a file where the folder should be");
  settle_install_dir(user_folders(user.env));
  EXPECT_NE(log_text().find("[WARN][launcher_lib] game folder not settled: disk"), std::string::npos) << log_text();
}

}  // namespace
}  // namespace launcher::settings
