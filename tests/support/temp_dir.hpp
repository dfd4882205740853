#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/files.hpp"

namespace launcher::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made exclusively (create_directory is false if it exists).
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() / ("duskhollow-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "duskhollow-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Per-user folders of a pretend user, all inside one temporary folder:
// config (roaming), data (local) and home. Linux reads the XDG variables, Windows APPDATA and
// LOCALAPPDATA.
struct IsolatedUser {
  TempDir root;
  platform::MapEnvironment env{{
      {"XDG_CONFIG_HOME", platform::path_text(root.path() / "config")},
      {"XDG_DATA_HOME", platform::path_text(root.path() / "data")},
      {"HOME", platform::path_text(root.path() / "home")},
      {"APPDATA", platform::path_text(root.path() / "config")},
      {"LOCALAPPDATA", platform::path_text(root.path() / "data")},
      // Windows keeps games under "<SystemDrive>\Games": the pretend drive is home.
      {"SystemDrive", platform::path_text(root.path() / "home")},
  }};

  // No games root on either system (no HOME, no SystemDrive).
  void without_games_root() {
    env.set("HOME", "");
    env.set("SystemDrive", "");
  }
  // The local data folder elsewhere (XDG_DATA_HOME, LOCALAPPDATA).
  void move_local_data(const std::filesystem::path& folder) {
    env.set("XDG_DATA_HOME", platform::path_text(folder));
    env.set("LOCALAPPDATA", platform::path_text(folder));
  }

  std::filesystem::path settings_dir() const { return root.path() / "config" / "gg.tallowmere.launcher"; }
  std::filesystem::path local_dir() const { return root.path() / "data" / "gg.tallowmere.launcher"; }
  std::filesystem::path home() const { return root.path() / "home"; }
};

// An absolute folder named as on POSIX ("/games/x"); on Windows on drive C: ("C:/games/x").
inline std::string absolute_text(std::string_view posix) {
#ifdef _WIN32
  return "C:" + std::string(posix);
#else
  return std::string(posix);
#endif
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace launcher::testing
