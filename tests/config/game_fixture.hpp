#pragma once
// An installed client for launch tests: a settings file that names a temporary install folder,
// and small shell scripts standing in for the game. Each script records its working folder, its
// argument count, one environment variable, whether it got descriptor 200, and a copy of "Config.wtf", then waits until told to
// exit, until its test folder is gone, or a minute at most.
#include <chrono>
#include <thread>

#include "base/json.hpp"
#include "settings/settings.hpp"
#include "platform/files.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folders.hpp"

namespace launcher::testing {

inline constexpr std::string_view kTicket = "3ABCDEFGHJKLMN27";

// Polls for a file the game writes; false when it never comes.
inline bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

template <class Pred>
bool wait_until(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct FakeGame {
  std::filesystem::path records;

  std::filesystem::path started() const { return records / "started"; }
  std::string cwd() const { return read_text(records / "cwd"); }
  std::string argc() const { return read_text(records / "argc"); }
  std::string mark() const { return read_text(records / "mark"); }
  std::string webkit() const { return read_text(records / "webkit"); }
  std::string config() const { return read_text(records / "Config.wtf"); }
  std::string fd200() const { return read_text(records / "fd200"); }
  void tell_exit() const { write_text(records / "exit", ""); }
};

struct GameFolder {
  IsolatedUser user;
  std::filesystem::path install = user.root.path() / "game";

  GameFolder() {
    std::filesystem::create_directories(install);
    settings::Settings s;
    s.install_dir = install;
    (void)settings::save_settings(user_folders(user.env), s);
  }

  std::filesystem::path config_file() const { return install / "WTF" / "Config.wtf"; }

  // Writes a stand-in game at the manifest path `rel`.
  FakeGame add_game(const std::string& rel, std::string_view name = "game") const {
    FakeGame game{user.root.path() / ("records-" + std::string(name))};
    std::filesystem::create_directories(game.records);
#ifdef _WIN32
    // The Windows program, whatever the name, told where its records go by a file beside it.
    std::filesystem::create_directories((install / rel).parent_path());
    std::filesystem::copy_file(DUSKHOLLOW_FAKE_GAME, install / rel, std::filesystem::copy_options::overwrite_existing);
    write_text(install / (rel + ".records"), platform::path_text(game.records));
    return game;
#else
    auto rec = game.records.string();
    write_text(install / rel,
               "#!/bin/sh\n"
               "rec='" + rec + "'\n"
               "pwd -P > \"$rec/cwd\"\n"
               "echo \"$#\" > \"$rec/argc\"\n"
               "printf '%s' \"${GAME_TEST_MARK-unset}\" > \"$rec/mark\"\n"
               "printf '%s' \"${WEBKIT_DISABLE_COMPOSITING_MODE-unset}${DUSKHOLLOW_COMPOSITING-}${JSC_useJIT-}"
               "${DUSKHOLLOW_TEST_MARK-}${ASAN_OPTIONS-}${UBSAN_OPTIONS-}${LSAN_OPTIONS-}\" > \"$rec/webkit\"\n"
               "if [ -e /proc/$$/fd/200 ]; then echo inherited; else echo closed; fi > \"$rec/fd200\"\n"
               "cp WTF/Config.wtf \"$rec/Config.wtf\"\n"
               "echo 'the game talks'\n"
               ": > \"$rec/started\"\n"
               "i=0\n"
               "while [ -d \"$rec\" ] && [ ! -e \"$rec/exit\" ] && [ \"$i\" -lt 600 ]; do\n"
               "  sleep 0.1; i=$((i+1))\n"
               "done\n");
    std::filesystem::permissions(install / rel, std::filesystem::perms(0755));
    return game;
#endif
  }

  static Json manifest(const std::string& executable, Json config = Json::object()) {
    Json files = Json::array();
    for (const char* path : {"Wow.exe", "Data/frFR/locale-frFR.MPQ"}) {
      files.push_back({{"path", path}, {"size", 1}, {"sha256", std::string(64, '0')}});
    }
    return {{"version", "1.0"}, {"executable", executable}, {"files", files},
            {"baseUrl", "http://127.0.0.1/"}, {"realmlist", "realm.example:3724"}, {"config", config}};
  }
};

}  // namespace launcher::testing
