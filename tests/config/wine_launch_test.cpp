// Windows games on Linux: the launch goes through Wine when the program is a Windows one, with
// a stand-in `wine` (a shell script) that records how it was started. The real Wine is the demo
// realm's test (tests/demo/wine_client_test.sh).
#include <gtest/gtest.h>

#include <sstream>

#include "base/log.hpp"
#include "config/game_fixture.hpp"
#include "platform/wine.hpp"
#include "support/commands.hpp"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;

// The smallest file that reads as a Windows program: a DOS header pointing at "PE\0\0".
std::string windows_program_bytes(std::uint32_t offset = 0x40) {
  // The eight bytes after the offset hold the four of the signature and four zero bytes behind it,
  // so the default file is 72 bytes long.
  std::string bytes(offset + 8, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The offset is stored at 0x3c with its lowest byte first: 0x1000 becomes 00 10 00 00.
  for (int i = 0; i < 4; ++i) bytes[0x3c + i] = static_cast<char>((offset >> (8 * i)) & 0xff);
  // The length is given because the signature ends in two zero bytes, and a plain literal would
  // stop at the first.
  bytes.replace(offset, 4, std::string("PE\0\0", 4));
  return bytes;
}

// A process ended, or ended but not yet reaped by whoever inherited it.
bool gone(const std::string& pid) {
  std::string stat = read_text("/proc/" + pid + "/stat");
  auto state = stat.rfind(") ");
  return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
}

class WineLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_ON_WINDOWS("Windows starts its own programs");
    log::init(folder.user.root.path() / "logs", log::Console::None);
    fs::create_directories(bin);
    write_text(folder.install / "Duskhollow.exe", windows_program_bytes());
  }
  void TearDown() override { log::shutdown(); }
  std::string log_text() const { return read_text(folder.user.root.path() / "logs" / "Duskhollow.log"); }

  // A `wine` that answers --version and otherwise records its arguments, folder, prefix and
  // environment, then what the game would read, and ends.
  fs::path add_wine(const std::string& name, const std::string& version_line = "echo 'wine-9.9 (stand-in)'") const {
    // The version question is answered before anything is recorded, so asking for it leaves no
    // records folder. The "started" file is written last: once it exists, all the other records
    // are complete. Config.wtf is copied by a relative path, which works only if the script was
    // started in the game's folder.
    auto rec = records.string();
    write_text(bin / name, "#!/bin/sh\n"
                           "if [ \"$1\" = --version ]; then " + version_line + "; exit 0; fi\n"
                           "mkdir -p '" + rec + "'\n"
                           "printf '%s\\n' \"$@\" > '" + rec + "/args'\n"
                           "pwd -P > '" + rec + "/cwd'\n"
                           "printf '%s' \"$WINEPREFIX\" > '" + rec + "/prefix'\n"
                           "env > '" + rec + "/env'\n"
                           "cp WTF/Config.wtf '" + rec + "/Config.wtf'\n"
                           "echo '" + name + "' > '" + rec + "/wine'\n"
                           ": > '" + rec + "/started'\n");
    fs::permissions(bin / name, fs::perms(0755));
    return bin / name;
  }
  // The first entry does not exist, so the search has to pass over it. The machine's own PATH is
  // left out, so a Wine installed there cannot be picked by accident.
  void use_path() { folder.user.env.set("PATH", "/nonexistent:" + bin.string()); }
  Json launch_args() const {
    return {{"manifest", GameFolder::manifest("Duskhollow.exe")}, {"ticket", kTicket}, {"account", "hero"}};
  }

  GameFolder folder;
  // This path and the next are worked out from folder, which therefore has to be declared before
  // them.
  fs::path bin = folder.user.root.path() / "bin";
  fs::path records = folder.user.root.path() / "wine-records";
  CommandHarness harness{folder.user.env};
};

TEST_F(WineLaunch, AWindowsProgramStartsThroughWineInAPrefixOfItsOwn) {
  add_wine("wine");
  use_path();
  auto answer = harness.call("game_launch", launch_args());
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(wait_for_file(records / "started"));

  auto exe = folder.install / "Duskhollow.exe";
  // The script prints one argument per line, so this also shows that the program's path is the
  // only one.
  EXPECT_EQ(read_text(records / "args"), platform::path_text(exe) + "\n");
  // The script uses pwd -P, which resolves links, so the expected path is made canonical as well;
  // the two agree even if the temporary folder is reached through a link.
  EXPECT_EQ(read_text(records / "cwd"), platform::path_text(fs::canonical(folder.install)) + "\n");
  auto prefix = folder.user.local_dir() / "wine";
  EXPECT_EQ(read_text(records / "prefix"), platform::path_text(prefix));
  // Only the owner may enter the prefix the launch has created.
  EXPECT_EQ(mode_of(prefix), 0700u);
  // The ticket reaches the game through Config.wtf only.
  EXPECT_NE(read_text(records / "Config.wtf").find("SET accountName \"HERO#" + std::string(kTicket) + "\""), std::string::npos);
  EXPECT_EQ(read_text(records / "env").find(kTicket), std::string::npos);
  // The log names the game's program and not the Wine command that ran it.
  EXPECT_NE(log_text().find(log::record_text("game started: " + platform::path_text(exe))), std::string::npos);
  EXPECT_EQ(log_text().find(kTicket), std::string::npos);
}

TEST_F(WineLaunch, APlayersOwnPrefixVariableIsNotTheGamesAndTheFolderIsTightened) {
  add_wine("wine");
  use_path();
  auto prefix = folder.user.local_dir() / "wine";
  fs::create_directories(prefix);
  // The folder exists beforehand with 0755, so the mode has to be set on every launch and not only
  // when the folder is created.
  fs::permissions(prefix, fs::perms(0755));
  // Set in this process's own environment, which the game would inherit; the launcher's own prefix
  // must take its place.
  set_environment("WINEPREFIX", (folder.user.root.path() / "players-prefix").string());
  ASSERT_TRUE(harness.call("game_launch", launch_args()));
  ASSERT_TRUE(wait_for_file(records / "started"));
  EXPECT_EQ(read_text(records / "prefix"), platform::path_text(prefix));
  EXPECT_EQ(mode_of(prefix), 0700u);
}

// Without a Wine that can run, the launch fails before the ticket is written anywhere, and the
// log says what to do.
TEST_F(WineLaunch, WithoutARunnableWineTheLaunchFailsAndSaysWhy) {
  add_wine("wine");
  struct Case {
    const char* name;
    std::optional<std::string> path;
    Json chosen;
    std::string logged;
  } cases[] = {
      {"no PATH", std::nullopt, nullptr, "a Windows program needs Wine to start, and no wine is on PATH: install Wine (Debian, Ubuntu: sudo apt install wine), or choose its command in the settings"},
      {"no wine on PATH", "/nonexistent", nullptr, "and no wine is on PATH"},
      {"a chosen path that is gone", "/nonexistent:" + bin.string(), "/nowhere/wine",
       "and the chosen Wine command /nowhere/wine cannot be run: choose another in the settings, or install Wine (Debian, Ubuntu: sudo apt install wine)"},
      {"a chosen name not on PATH", "/nonexistent:" + bin.string(), "wine-staging", "the chosen Wine command wine-staging cannot be run"},
  };
  for (const auto& c : cases) {
    // A case without a path is run with PATH set to an empty string.
    folder.user.env.set("PATH", c.path.value_or(""));
    // Saving accepts a command that cannot be run at the moment; the failure shows only at the
    // launch.
    ASSERT_TRUE(harness.call("settings_set_wine", {{"command", c.chosen}})) << c.name;
    EXPECT_EQ(harness.call("game_launch", launch_args()), CommandResult(std::unexpected(std::string("launch")))) << c.name;
    EXPECT_NE(log_text().find(log::record_text("launch: " + platform::path_text(folder.install / "Duskhollow.exe") + ": ")),
              std::string::npos) << c.name;
    EXPECT_NE(log_text().find(c.logged), std::string::npos) << c.name << "\n" << log_text();
    // Wine is looked for before the configuration is written. This differs from a program that
    // fails at its start, where Config.wtf stays behind with the login in it.
    EXPECT_FALSE(fs::exists(folder.config_file())) << c.name;
  }
  EXPECT_FALSE(fs::exists(records));
  EXPECT_FALSE(harness.launcher.game_running());
}

TEST_F(WineLaunch, TheChosenWineIsUsedAndShown) {
  add_wine("wine");
  add_wine("wine-staging", "echo 'wine-10.0 (Staging)'");
  use_path();
  // Nothing is chosen yet, so "chosen" is null while "program" shows what PATH gives. The version
  // is the line the command printed itself.
  EXPECT_EQ(harness.call("settings_get_wine"),
            CommandResult(Json{{"chosen", nullptr}, {"program", platform::path_text(bin / "wine")}, {"version", "wine-9.9 (stand-in)"}}));
  // A bare name is looked up on PATH; the answer says what will be used.
  EXPECT_EQ(harness.call("settings_set_wine", {{"command", "wine-staging"}}),
            CommandResult(Json{{"chosen", "wine-staging"}, {"program", platform::path_text(bin / "wine-staging")},
                               {"version", "wine-10.0 (Staging)"}}));
  EXPECT_EQ(settings::load_settings(user_folders(folder.user.env)).wine_command, "wine-staging");
  ASSERT_TRUE(harness.call("game_launch", launch_args()));
  ASSERT_TRUE(wait_for_file(records / "started"));
  EXPECT_EQ(read_text(records / "wine"), "wine-staging\n");

  // Back to PATH: the field goes from the file.
  EXPECT_EQ(harness.call("settings_set_wine", {{"command", nullptr}}).value()["chosen"], nullptr);
  // Null removes the key from the settings file; it is not stored as a null value.
  EXPECT_EQ(read_text(folder.user.settings_dir() / "settings.json").find("wineCommand"), std::string::npos);
}

TEST_F(WineLaunch, TheStatusNamesWhatCannotBeFoundOrAsked) {
  // No version within its time: the command is stopped and the row still shows the program.
  add_wine("wine", "exec sleep 60");
  use_path();
  auto status = harness.call("settings_get_wine");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ((*status)["program"], platform::path_text(bin / "wine"));
  // A version that cannot be had is null and not an error, so the rest of the answer stays usable.
  EXPECT_EQ((*status)["version"], nullptr);
  folder.user.env.set("PATH", "");
  EXPECT_EQ(harness.call("settings_get_wine"),
            CommandResult(Json{{"chosen", nullptr}, {"program", nullptr}, {"version", nullptr}}));
  // Only commands that mean the same from any folder are stored.
  for (Json bad : {Json(""), Json("bin/wine"), Json("./wine"), Json("wine\n"), Json(3)}) {
    // "bin/wine" and "./wine" depend on the current folder, the empty string and the one with a
    // line break name no command, and 3 is not a string. Each is refused with an error that names
    // the command.
    auto answer = harness.call("settings_set_wine", {{"command", bad}});
    ASSERT_FALSE(answer) << bad;
    EXPECT_NE(answer.error().find("settings_set_wine"), std::string::npos) << answer.error();
  }
  // The settings file may be absent, as nothing was stored. If it does exist, it must hold no Wine
  // command; the settings are loaded only in that case.
  EXPECT_FALSE(fs::exists(folder.user.settings_dir() / "settings.json") &&
               settings::load_settings(user_folders(folder.user.env)).wine_command);
}

// Wine runs the game inside the process it became: once that maps the game's program, the game
// runs, and the launch answers while it still does.
TEST_F(WineLaunch, AWineRunningTheGameIsARunningGame) {
  write_text(bin / "wine", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo wine-9.9; exit 0; fi\n"
                           "exec python3 -c 'import mmap, sys, time; f = open(sys.argv[1], \"rb\"); "
                           "m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ); time.sleep(30)' \"$1\" >/dev/null 2>&1\n");
  fs::permissions(bin / "wine", fs::perms(0755));
  use_path();
  ASSERT_TRUE(harness.call("game_launch", launch_args()));
  EXPECT_TRUE(harness.launcher.game_running());
}

// A Wine that never runs the game (a dialog nobody sees, a stuck server) or gives up on it is a
// failed launch, not a running game; a hung one is stopped with what it started.
TEST_F(WineLaunch, AWineThatDoesNotRunTheGameIsALaunchFailure) {
  fs::create_directories(records);
  auto pids = (records / "pids").string();
  struct Case {
    const char* name;
    std::string body;
    std::string logged;
  } cases[] = {
      {"hangs", "sleep 60 & echo $! >> '" + pids + "'; echo $$ >> '" + pids + "'; exec sleep 60",
       "had not started the game after 1 s: stopped"},
      {"gives up", "exit 3", "ended with status 3 before the game started"},
  };
  harness.launcher.game_start_limit = std::chrono::seconds(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(bin / "wine", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo wine-9.9; exit 0; fi\n" + c.body + "\n");
    fs::permissions(bin / "wine", fs::perms(0755));
    use_path();
    EXPECT_EQ(harness.call("game_launch", launch_args()), CommandResult(std::unexpected(std::string("launch"))));
    EXPECT_FALSE(harness.launcher.game_running());
    EXPECT_NE(log_text().find(log::record_text("launch: " + platform::path_text(folder.install / "Duskhollow.exe") +
                                               " (through " + platform::path_text(bin / "wine") + "): " + c.logged)),
              std::string::npos) << log_text();
  }
  std::istringstream started(read_text(pids));
  for (std::string pid; std::getline(started, pid);) {
    EXPECT_TRUE(wait_until([&] { return gone(pid); })) << "process " << pid << " still runs";
  }
}

// A Wine that leaves something running behind its version line: the probe stops all of it.
TEST_F(WineLaunch, TheVersionProbeStopsWhatWineStarted) {
  fs::create_directories(records);
  auto forked = (records / "forked").string();
  add_wine("wine", "sleep 60 & echo $! > '" + forked + "'; sleep 60 & echo 'wine-9.9 (stand-in)'; exec sleep 60");
  use_path();
  auto status = harness.call("settings_get_wine");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ((*status)["version"], "wine-9.9 (stand-in)");
  std::string pid = read_text(forked);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(wait_until([&] { return gone(pid); })) << "the forked process " << pid << " still runs";
}

TEST(WindowsProgram, ToldByItsHeaders) {
  TempDir dir;
  std::string pe = windows_program_bytes();
  // 0x1000 has zero as its lowest byte, so a reader that took only one byte of the offset would
  // look at position 0 and miss the signature.
  std::string further_on = windows_program_bytes(0x1000);
  std::string wrong_signature = pe;
  // Position 0x41 is the "E" of the signature at 0x40.
  wrong_signature[0x41] = 'X';
  // Cutting at 0x42 keeps "PE" but not the two zero bytes after it, so the reader must check the
  // file's length and not just the letters.
  std::string pointing_past_the_end = pe.substr(0, 0x42);
  std::string pointing_into_the_header = pe;
  // The offset becomes 0x10, inside the 0x40 bytes of the DOS header. The real signature is still
  // at 0x40, so only the offset makes this file fail.
  pointing_into_the_header[0x3c] = 0x10;
  struct Case {
    const char* name;
    std::string bytes;
    bool windows;
  } cases[] = {
      {"a DOS header and the PE signature", pe, true},
      {"the signature further on", further_on, true},
      {"a wrong signature", wrong_signature, false},
      {"a file cut before the signature ends", pointing_past_the_end, false},
      {"an offset inside the DOS header", pointing_into_the_header, false},
      {"MZ alone", "MZ", false},
      {"an ELF program", "\x7f" "ELF" + std::string(60, '\0'), false},
      {"a script", "#!/bin/sh\nexit 0\n", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    // The same path is overwritten for each case, so the result cannot depend on the name. "MZ"
    // alone is too short to hold the offset at 0x3c and must give false without a read past its
    // end.
    write_text(dir.path() / "program", c.bytes);
    EXPECT_EQ(platform::is_windows_program(dir.path() / "program"), c.windows) << c.name;
  }
  // A file that is not there gives false as well, not an error.
  EXPECT_FALSE(platform::is_windows_program(dir.path() / "missing"));
}

}  // namespace
}  // namespace launcher::testing
