/*
 * Checks the desktop entry that starts the launcher at login on Linux: its exact text, switching
 * it on and off, the quoting of the program path, and whether real desktop tools accept it. Tests
 * that write an entry use a temporary user, so the session's own autostart folder is not touched.
 * The last test has GLib start a small script through the entry and reads back the arguments it
 * received.
 */
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/linux/autostart.hpp"
#include "support/temp_dir.hpp"

namespace launcher::shell {
namespace {

std::filesystem::path entry_file(const testing::IsolatedUser& user) {
  return user.root.path() / "config" / "autostart" / "gg.tallowmere.launcher.desktop";
}

TEST(Autostart, EnableWritesAnEntryThatStartsMinimized) {
  testing::IsolatedUser user;
  EXPECT_EQ(autostart_enabled(user.env), false);
  ASSERT_TRUE(enable_autostart(user.env, "/opt/Duskhollow/duskhollow"));
  EXPECT_EQ(testing::read_text(entry_file(user)),
            "[Desktop Entry]\nType=Application\nName=Duskhollow\n"
            "Exec=\"/opt/Duskhollow/duskhollow\" --minimized\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(autostart_enabled(user.env), true);
  // Both switches can be repeated: a second enable, or a disable with no entry, succeeds, so
  // callers need not ask for the state first.
  ASSERT_TRUE(enable_autostart(user.env, "/opt/Duskhollow/duskhollow")) << "enabling twice";
  ASSERT_TRUE(disable_autostart(user.env));
  EXPECT_FALSE(std::filesystem::exists(entry_file(user)));
  EXPECT_EQ(autostart_enabled(user.env), false);
  EXPECT_TRUE(disable_autostart(user.env)) << "disabling what is not there";
}

TEST(Autostart, AnEntrySwitchedOffByTheDesktopCountsAsOff) {
  testing::IsolatedUser user;
  // The file exists in both cases, so the state must come from its keys and not from its presence.
  testing::write_text(entry_file(user), "[Desktop Entry]\nExec=x\nHidden=true\n");
  EXPECT_EQ(autostart_enabled(user.env), false);
  testing::write_text(entry_file(user), "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(autostart_enabled(user.env), false);
}

TEST(Autostart, FailsWithoutAConfigFolder) {
  // An empty environment offers neither a config folder nor a home, so no path can be formed.
  platform::MapEnvironment nobody;
  EXPECT_FALSE(autostart_file(nobody));
  EXPECT_FALSE(enable_autostart(nobody, "/x"));
}

TEST(Autostart, ProgramPathIsQuotedAsOneArgument) {
  // Two layers of escaping apply. Within the quotes a quote, dollar sign, backtick or backslash
  // gets a backslash before it; then the desktop file's own string rule doubles each backslash, so
  // a single one in the path ends up as four. A percent sign is doubled because alone it starts a
  // field code, and a line break becomes a space because it would end the Exec line.
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/a b/duskhollow", R"("/opt/a b/duskhollow")"},
      {"/opt/\"q\"/d", R"("/opt/\\"q\\"/d")"},
      {"/opt/$HOME/d", R"("/opt/\\$HOME/d")"},
      {"/opt/`x`/d", R"("/opt/\\`x\\`/d")"},
      {"/opt/back\\slash", R"("/opt/back\\\\slash")"},
      {"/opt/100%/d", R"("/opt/100%%/d")"},
      {"/opt/line\nbreak", R"("/opt/line break")"},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(quote_exec_argument(path), quoted) << path;
}

// The entry as the desktop reads it: GLib loads and starts it, desktop-file-validate accepts it.
TEST(Autostart, EntryForAPathWithPercentLoadsAndStartsInGLib) {
  const char* folders[] = {"100%", "%u %f", "a=b%", "say \"%s\" $HOME `x`", "back\\slash%"};
  for (const char* folder : folders) {
    testing::IsolatedUser user;
    auto program = user.root.path() / folder / "duskhollow";
    // The script writes its arguments to a file beside itself, which shows both that the right
    // program ran and what it was given.
    testing::write_text(program, "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/ran\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ASSERT_TRUE(enable_autostart(user.env, program)) << folder;

    gchar* out = nullptr;
    gint status = -1;
    std::string file = entry_file(user).string();
    const gchar* validate[] = {"desktop-file-validate", file.c_str(), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(validate), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                             &out, nullptr, &status, nullptr));
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << folder << ": " << out;
    g_free(out);

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
    ASSERT_NE(info, nullptr) << folder << ": GLib refused " << testing::read_text(entry_file(user));
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr)) << folder;
    g_object_unref(info);
    auto ran = program.parent_path() / "ran";
    // The launch does not wait for the script, so this polls up to 300 times 100 ms, 30 seconds.
    // It waits for the full text, since the shell creates the file before printf fills it.
    for (int i = 0; i < 300 && testing::read_text(ran) != "--minimized"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(testing::read_text(ran), "--minimized") << folder << ": " << testing::read_text(entry_file(user));
  }
}

}  // namespace
}  // namespace launcher::shell
