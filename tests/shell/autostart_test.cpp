#include <gtest/gtest.h>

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
  ASSERT_TRUE(enable_autostart(user.env, "/opt/Duskhollow/duskhollow")) << "enabling twice";
  ASSERT_TRUE(disable_autostart(user.env));
  EXPECT_FALSE(std::filesystem::exists(entry_file(user)));
  EXPECT_EQ(autostart_enabled(user.env), false);
  EXPECT_TRUE(disable_autostart(user.env)) << "disabling what is not there";
}

TEST(Autostart, AnEntrySwitchedOffByTheDesktopCountsAsOff) {
  testing::IsolatedUser user;
  testing::write_text(entry_file(user), "[Desktop Entry]\nExec=x\nHidden=true\n");
  EXPECT_EQ(autostart_enabled(user.env), false);
  testing::write_text(entry_file(user), "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n");
  EXPECT_EQ(autostart_enabled(user.env), false);
}

TEST(Autostart, FailsWithoutAConfigFolder) {
  platform::MapEnvironment nobody;
  EXPECT_FALSE(autostart_file(nobody));
  EXPECT_FALSE(enable_autostart(nobody, "/x"));
}

TEST(Autostart, ProgramPathIsQuotedAsOneArgument) {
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

}  // namespace
}  // namespace launcher::shell
