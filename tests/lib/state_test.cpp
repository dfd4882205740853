/*
 * Checks the launcher's shared run state: the cancel flag, the busy flag that RunGuard takes and
 * gives back, and the slot for the started game process. Two tests reach it through
 * CommandHarness, which holds a launcher and calls commands by name; the other two use a bare
 * Launcher. Guards stand in inner blocks because leaving the block is what frees the flag.
 */
#include <gtest/gtest.h>

#include "support/commands.hpp"
#include "support/temp_dir.hpp"

namespace launcher {
namespace {

using testing::CommandHarness;
using testing::IsolatedUser;

TEST(LauncherState, CancelWithoutRunAnswersNullAndSetsTheFlag) {
  IsolatedUser user;
  CommandHarness harness(user.env);
  auto result = harness.call("game_cancel");
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->is_null());
  EXPECT_TRUE(harness.launcher.cancel->load());
}

TEST(LauncherState, BusyFlagIsTakenOnce) {
  Launcher launcher;
  {
    RunGuard first(launcher);
    RunGuard second(launcher);
    EXPECT_TRUE(first.owned());
    EXPECT_FALSE(second.owned());
    EXPECT_TRUE(launcher.run_active());
  }
  EXPECT_FALSE(launcher.run_active());
}

TEST(LauncherState, InstallDirChangeIsRefusedDuringARunAndTouchesNothing) {
  IsolatedUser user;
  CommandHarness harness(user.env);
  // This file is the witness: it must outlive the refused call and be gone after the accepted one.
  testing::write_text(user.settings_dir() / "installed.json", "{}");
  {
    RunGuard run(harness.launcher);
    auto result = harness.call("settings_set_install_dir", {{"dir", testing::absolute_text("/games/x")}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "busy");
    EXPECT_FALSE(std::filesystem::exists(user.settings_dir() / "settings.json"));
    EXPECT_TRUE(std::filesystem::exists(user.settings_dir() / "installed.json"));
  }
  ASSERT_TRUE(harness.call("settings_set_install_dir", {{"dir", testing::absolute_text("/games/x")}}));
  EXPECT_FALSE(std::filesystem::exists(user.settings_dir() / "installed.json"));
}

TEST(LauncherState, GameSlotForgetsAnEndedProcess) {
  Launcher launcher;
  EXPECT_FALSE(launcher.game_running());
#ifdef _WIN32
  auto child = platform::spawn_process(DUSKHOLLOW_FAKE_GAME, "C:/");  // ends at once
#else
  auto child = platform::spawn_process("/bin/true", "/");
#endif
  ASSERT_TRUE(child) << child.error();
  launcher.set_game(std::move(*child));
  // The child's end is noticed some time after the spawn, so this polls up to 3000 times 10 ms,
  // about 30 seconds.
  for (int i = 0; i < 3000 && launcher.game_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(launcher.game_running());
}

}  // namespace
}  // namespace launcher
