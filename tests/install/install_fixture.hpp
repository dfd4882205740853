/*
 * Gives install tests a private user, a command harness and ready-made inputs. The constructor
 * saves settings that name the user's own install folder, and the helpers read those settings back
 * or change them, so a command sent through the harness and a direct sync_install call work from
 * the same values. Events from both routes end up in the harness's sink, where tests read them.
 */
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "install/manifest.hpp"
#include "install/records.hpp"
#include "install/sync.hpp"
#include "settings/settings.hpp"
#include "support/commands.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folders.hpp"
#include "transfer_support.hpp"

namespace launcher::testing {

// A pretend user whose settings point at an install folder of their own, and a command table.
struct InstallFixture {
  InstallFixture() {
    settings::Settings s;
    s.install_dir = user.root.path() / "game";
    (void)settings::save_settings(user_folders(user.env), s);
  }

  std::filesystem::path game() const { return user.root.path() / "game"; }
  std::filesystem::path at(const std::string& rel) const { return game() / rel; }
  std::filesystem::path records() const { return user.settings_dir() / "installed.json"; }

  Json manifest_json(const std::vector<install::FileEntry>& files, const std::string& base_url = "http://127.0.0.1:9/",
                     const std::string& executable = "Game.exe") const {
    Json list = Json::array();
    for (const auto& f : files) list.push_back(install::file_entry_json(f));
    return Json{{"version", "1.2"}, {"executable", executable}, {"files", list}, {"baseUrl", base_url},
                {"realmlist", "realm.test"}};
  }

  // Loads before saving so that the install folder already set is kept; call it before
  // sync_context, which copies the figure.
  void set_bandwidth(std::uint32_t mib_per_s) {
    auto s = settings::load_settings(user_folders(user.env));
    s.bandwidth_mib_per_s = mib_per_s;
    (void)settings::save_settings(user_folders(user.env), s);
  }

  // A run's inputs as game_sync gives them, its events going to the harness's sink.
  install::SyncContext sync_context(std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false)) {
    auto s = settings::load_settings(user_folders(user.env));
    // The event callback captures this, so the fixture must outlive the context.
    return {game(), records(), s.bandwidth_mib_per_s,
            [this](const Json& payload) { harness.sink.emit("install-progress", payload); }, std::move(cancel), {}};
  }

  IsolatedUser user;
  // Declared after user because it is built from user.env.
  CommandHarness harness{user.env};
};

}  // namespace launcher::testing
