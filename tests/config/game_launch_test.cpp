#include <gtest/gtest.h>

#include "support/system.hpp"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/game_fixture.hpp"
#include "base/log.hpp"
#include "support/commands.hpp"

namespace launcher::testing {
namespace {

// Takes the place of the real window and counts the requests to minimise it, so a test can tell
// whether a launch made one.
class CountingShell final : public WindowShell {
 public:
  void minimize_main_window() override { ++minimized; }
  Result<void> set_tray_labels(const std::string&, const std::string&) override { return {}; }
  int minimized = 0;
};

// Takes Json rather than strings so that a test can pass null, which the command treats as a value
// not given.
Json launch_args(Json manifest, Json ticket, Json account, Json locale) {
  return {{"manifest", std::move(manifest)}, {"ticket", std::move(ticket)}, {"account", std::move(account)},
          {"locale", std::move(locale)}};
}

class GameLaunch : public ::testing::Test {
 protected:
  // Logs to a file and not to the console, so that tests can search what was recorded.
  void SetUp() override { log::init(folder.user.root.path() / "logs", log::Console::None); }
  // Runs before the members are destroyed, so the log is closed while its folder still exists.
  void TearDown() override { log::shutdown(); }
  std::string log_text() const { return read_text(folder.user.root.path() / "logs" / "Duskhollow.log"); }

  // The order of these three matters: the harness is built from the folder's environment and keeps
  // company with the shell's address, so both come before it and are destroyed after it.
  GameFolder folder;
  CountingShell shell;
  CommandHarness harness{folder.user.env, &shell};
};

TEST_F(GameLaunch, StartsTheClientInItsFolderWithItsConfiguration) {
  auto game = folder.add_game("bin/game.sh");
  write_text(folder.config_file(),
             "SET realmList \"old.example\"\r\n  set PORTAL \"portal.example\"\r\nSET accountName \"OLDNAME\"\r\n"
             "SET locale \"enUS\"\r\nSET gxVSync \"0\"\r\n");
  set_environment("GAME_TEST_MARK", "inherited");
  // The view's and the launcher's own, not the game's.
  set_environment("DUSKHOLLOW_TEST_MARK", "ours");
  // A sanitizer build's own settings stay as they are; harmless ones where none are set.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (!platform::process_environment().get(name)) set_environment(name, "verbosity=0");
  }
  set_environment("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  set_environment("DUSKHOLLOW_COMPOSITING", "off");
  set_environment("JSC_useJIT", "0");
#ifndef _WIN32
  // An inheritable descriptor of ours, as an open log file would be.
  ASSERT_EQ(::dup2(STDERR_FILENO, 200), 200);
#endif
  Json manifest = GameFolder::manifest("bin/game.sh", {{"gxVSync", "1"}, {"Sound_MasterVolume", "0.7"}});
  auto answer = harness.call("game_launch", launch_args(manifest, kTicket, "Player7", "frFR"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  // The script creates this file after its other records, so once it exists they can be read
  // without a race.
  ASSERT_TRUE(wait_for_file(game.started()));

  // The program lies in "bin" but must run in the install folder. The script prints its folder
  // with links resolved, hence the canonical path here.
  EXPECT_EQ(game.cwd(), platform::path_text(std::filesystem::canonical(folder.install)) + "\n");
  EXPECT_EQ(game.argc(), "0\n");
  EXPECT_EQ(game.mark(), "inherited");
  // The script joins seven variables into this record and prints "unset" only for the first, so
  // the bare word shows that none of the seven reached the game with a value.
  EXPECT_EQ(game.webkit(), "unset");
  // dup2 leaves the copy without close-on-exec, so "closed" means that the launch itself kept
  // descriptor 200 from the game.
  if (!kWindows) {
    EXPECT_EQ(game.fd200(), "closed\n");
  }
  // The player's gxVSync "0" wins over the manifest's "1", while Sound_MasterVolume had no line
  // and takes the manifest's 0.7. The locale changes in place. The old realm, portal and account
  // lines are gone, and the new realm and account are appended.
  std::string expected = "SET locale \"frFR\"\r\nSET gxVSync \"0\"\r\nSET Sound_MasterVolume \"0.7\"\r\n"
                         "SET realmlist \"realm.example:3724\"\r\nSET accountName \"PLAYER7#" + std::string(kTicket) +
                         "\"\r\nSET installLocale \"frFR\"\r\n";
  EXPECT_EQ(game.config(), expected);
  EXPECT_EQ(shell.minimized, 1);

  // The log names the program, never the ticket or the account.
  auto log = log_text();
  // The expected text goes through record_text too, so that it matches the form in which the log
  // holds a path.
  EXPECT_NE(log.find(log::record_text("game started: " + platform::path_text(folder.install / "bin" / "game.sh"))),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(kTicket), std::string::npos);
  // Upper case, because that is the form written into the configuration.
  EXPECT_EQ(log.find("PLAYER7"), std::string::npos);

  // While it runs, the options are read-only and a change is refused without touching the file.
  auto get = harness.call("game_options_get");
  ASSERT_TRUE(get);
  EXPECT_EQ((*get)["running"], true);
  EXPECT_EQ((*get)["editable"], false);
  Json options = {{"display", "windowed"}, {"resolution", ""}, {"vsync", false},
                  {"maxFps", 60}, {"sound", true}, {"volume", 0.5}};
  // The same options are accepted once the game has ended, so the running game alone causes this
  // refusal.
  EXPECT_EQ(harness.call("game_options_set", {{"options", options}}), std::unexpected(std::string("running")));
  EXPECT_EQ(read_text(folder.config_file()), expected);

  game.tell_exit();
  // The script looks for its exit file every 0.1 s and the launcher notices the end after that, so
  // the change has to be polled for.
  EXPECT_TRUE(wait_until([&] { return !harness.launcher.game_running(); }));
  get = harness.call("game_options_get");
  ASSERT_TRUE(get);
  EXPECT_EQ((*get)["running"], false);
  EXPECT_EQ((*get)["editable"], true);
  EXPECT_TRUE(harness.call("game_options_set", {{"options", options}}));
}

TEST_F(GameLaunch, ALinkedProgramDoesNotChangeTheModeOfTheFileOutside) {
  SKIP_ON_WINDOWS("file modes");
#ifndef _WIN32
  TempDir outside;
  write_text(outside / "game.sh", "#!/bin/sh\n");
  // Without the execute bit, a downloaded program is one that a launch still has to make runnable.
  // Doing so through this link would change a file outside the install folder.
  ASSERT_EQ(::chmod((outside / "game.sh").c_str(), 0644), 0);
  MAKE_LINK_OR_SKIP(outside / "game.sh", folder.install / "game.sh");
  (void)harness.call("game_launch", {{"manifest", GameFolder::manifest("game.sh")}});
  struct stat st {};
  ASSERT_EQ(::stat((outside / "game.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
#endif
}

TEST_F(GameLaunch, ANewerLaunchReplacesTheWatchedGame) {
  // Different names give the two scripts separate record folders, so each can be awaited and ended
  // by itself.
  auto first = folder.add_game("first.sh", "first");
  auto second = folder.add_game("second.sh", "second");
  ASSERT_TRUE(harness.call("game_launch", {{"manifest", GameFolder::manifest("first.sh")}}));
  ASSERT_TRUE(wait_for_file(first.started()));
  ASSERT_TRUE(harness.call("game_launch", {{"manifest", GameFolder::manifest("second.sh")}}));
  ASSERT_TRUE(wait_for_file(second.started()));
  EXPECT_TRUE(harness.launcher.game_running());

  // Only the second counts, though the first still runs.
  second.tell_exit();
  EXPECT_TRUE(wait_until([&] { return !harness.launcher.game_running(); }));
  // Ends the first script as well, which would otherwise keep polling for up to a minute.
  first.tell_exit();
}

TEST_F(GameLaunch, WithoutTicketOrLocaleWritesOnlyTheRealm) {
  auto game = folder.add_game("game.sh");
  // Created before the launch, so the script writes its records and ends at its first look,
  // leaving no game behind.
  game.tell_exit();
  write_text(folder.config_file(), "SET accountName \"KEPT\"\nSET locale \"enUS\"\n");
  // An account without a ticket and the locale "frfr", in the wrong case, are left out rather than
  // refused, so the old lines for both stay.
  auto answer = harness.call("game_launch", launch_args(GameFolder::manifest("game.sh"), nullptr, "Player7", "frfr"));
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(wait_for_file(game.started()));
  EXPECT_EQ(game.config(), "SET accountName \"KEPT\"\r\nSET locale \"enUS\"\r\nSET realmlist \"realm.example:3724\"\r\n");
}

TEST_F(GameLaunch, RefusesUnsafeOrMissingExecutablesBeforeTouchingAnything) {
  const std::pair<std::string, std::string> cases[] = {
      {"../other.exe", "unsafe"}, {"C:/game.exe", "unsafe"}, {"/game.exe", "unsafe"}, {"./game.exe", "unsafe"},
      {"bin\\game.exe", "unsafe"}, {"", "unsafe"}, {"bin/missing.sh", "not_found"}, {"bin", "not_found"},
  };
  // Makes "bin" a real folder: that case then shows that a folder is not accepted as a program.
  std::filesystem::create_directories(folder.install / "bin");
  for (const auto& [executable, code] : cases) {
    auto answer = harness.call("game_launch", launch_args(GameFolder::manifest(executable), kTicket, nullptr, nullptr));
    EXPECT_EQ(answer, std::unexpected(code)) << executable;
  }
  // A launch that gets further creates this folder, so its absence shows that the refusal came
  // before the configuration was prepared.
  EXPECT_FALSE(std::filesystem::exists(folder.install / "WTF"));
  // The caller gets only the short code; the log also names the refused path.
  EXPECT_NE(log_text().find("unsafe: ../other.exe"), std::string::npos);
  EXPECT_FALSE(harness.launcher.game_running());
}

// An empty part between two slashes is tolerated, unlike the "." in "./game.exe", which is refused
// as unsafe.
TEST_F(GameLaunch, EmptyPathPartsAreDropped) {
  auto game = folder.add_game("bin/game.sh");
  game.tell_exit();
  ASSERT_TRUE(harness.call("game_launch", {{"manifest", GameFolder::manifest("bin//game.sh")}}));
  EXPECT_TRUE(wait_for_file(game.started()));
}

// Files come from the download server without a mode: the program must start all the same.
TEST_F(GameLaunch, ADownloadedProgramWithoutItsExecuteBitStarts) {
  auto game = folder.add_game("game.sh");
  // Takes back the 0755 that add_game sets.
  std::filesystem::permissions(folder.install / "game.sh", std::filesystem::perms(0644));
  game.tell_exit();
  ASSERT_TRUE(harness.call("game_launch", {{"manifest", GameFolder::manifest("game.sh")}}));
  EXPECT_TRUE(wait_for_file(game.started()));
}

// The configuration is prepared before the start, so it stays when the start fails.
TEST_F(GameLaunch, AProgramThatCannotStartAnswersLaunch) {
  // The file exists and its path is acceptable, so only the start itself can fail.
  write_text(folder.install / "game.exe", "not a program");
  auto answer = harness.call("game_launch", launch_args(GameFolder::manifest("game.exe"), kTicket, nullptr, nullptr));
  EXPECT_EQ(answer, std::unexpected(std::string("launch")));
  // No account was given, so accountName holds the ticket alone, without a name and "#".
  EXPECT_EQ(read_text(folder.config_file()),
            "SET realmlist \"realm.example:3724\"\r\nSET accountName \"" + std::string(kTicket) + "\"\r\n");
  EXPECT_NE(log_text().find(log::record_text("launch: " + platform::path_text(folder.install / "game.exe") + ": ")),
            std::string::npos);
  EXPECT_EQ(log_text().find(kTicket), std::string::npos);
  EXPECT_FALSE(harness.launcher.game_running());
  EXPECT_EQ(shell.minimized, 0);
}

TEST_F(GameLaunch, AConfigurationThatCannotBeReadIsNotReplaced) {
  auto game = folder.add_game("game.sh");
  std::filesystem::create_directories(folder.install / "WTF");
  // A link to itself exists but cannot be read, which read_config_for_rewrite reports as a failure
  // instead of as empty text.
  MAKE_LINK_OR_SKIP("Config.wtf", folder.config_file());
  auto answer = harness.call("game_launch", launch_args(GameFolder::manifest("game.sh"), kTicket, nullptr, nullptr));
  EXPECT_EQ(answer, std::unexpected(std::string("disk")));
  // Replacing the file would have put a regular file where the link is.
  EXPECT_TRUE(std::filesystem::is_symlink(folder.config_file()));
  EXPECT_FALSE(std::filesystem::exists(game.started()));
  EXPECT_FALSE(harness.launcher.game_running());
}

TEST_F(GameLaunch, MinimisesOnlyWhenTheSettingSaysSo) {
  auto game = folder.add_game("game.sh");
  game.tell_exit();
  // With the settings the fixture saves, a launch minimises once, as the first test shows, so the
  // zero below is the work of this option.
  ASSERT_TRUE(harness.call("settings_set_options",
                           {{"minimizeOnLaunch", false}, {"bandwidthMbps", 0}, {"autoUpdate", true}, {"closeToTray", true}}));
  ASSERT_TRUE(harness.call("game_launch", {{"manifest", GameFolder::manifest("game.sh")}}));
  EXPECT_EQ(shell.minimized, 0);
  EXPECT_TRUE(wait_for_file(game.started()));
}

TEST_F(GameLaunch, ArgumentErrorsNameTheKeyAndWriteNothing) {
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "command game_launch missing required key manifest"},
      {{{"manifest", {{"version", "1"}, {"executable", "a"}}}},
       "invalid args `manifest` for command `game_launch`: missing field `files`"},
      {{{"manifest", GameFolder::manifest("game.sh")}, {"ticket", 5}},
       "invalid args `ticket` for command `game_launch`: invalid type: integer `5`, expected a string"},
      {{{"manifest", GameFolder::manifest("game.sh")}, {"ticket", nullptr}, {"locale", false}},
       "invalid args `locale` for command `game_launch`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(harness.call("game_launch", args), std::unexpected(error));
  // Holds even where the manifest is valid and only a later argument is wrong: the arguments are
  // checked before any work on the files begins.
  EXPECT_FALSE(std::filesystem::exists(folder.install / "WTF"));
}

}  // namespace
}  // namespace launcher::testing
