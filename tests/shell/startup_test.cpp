/*
 * Checks the launcher's command-line flag, the order of its first log lines, and the
 * tray_set_labels command from argument checking to the window shell. Tests that need user folders
 * build an IsolatedUser and hand over its environment, so those folders resolve inside a temporary
 * directory. Commands go through CommandHarness, which blocks until the answer arrives.
 */
#include <gtest/gtest.h>

#include "build_config.hpp"
#include "lib/app.hpp"
#include "base/log.hpp"
#include "support/commands.hpp"
#include "support/temp_dir.hpp"

namespace launcher {
namespace {

TEST(Startup, MinimizedIsAnExactArgumentInAnyPosition) {
  struct Case {
    std::vector<std::string> args;
    bool minimized;
  };
  const Case cases[] = {
      {{"duskhollow"}, false},
      {{"duskhollow", "--minimized"}, true},
      {{"duskhollow", "--automation", "x", "--minimized"}, true},
      {{"duskhollow", "--Minimized"}, false},
      {{"duskhollow", "--MINIMIZED"}, false},
      {{"duskhollow", "--minimized=1"}, false},
      {{"duskhollow", "-minimized"}, false},
      {{"--minimized"}, false},  // the program's own name is not an argument
  };
  for (const auto& c : cases) {
    // The pointers borrow the strings in c.args, which outlive the call. Unlike main's argv, this
    // array has no closing null pointer, so the callee must stop at the count.
    std::vector<char*> argv;
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    EXPECT_EQ(minimized_requested(static_cast<int>(argv.size()), argv.data()), c.minimized) << c.args.back();
  }
}

TEST(Startup, WritesTheStartLineBeforeSettlingTheGameFolder) {
  testing::IsolatedUser user;
  testing::write_text(user.local_dir() / "game" / "client.bin", "x");  // an older launcher's folder
  testing::TempDir logs;
  log::init(logs.path(), log::Console::None);
  start_engine(settings::find_user_folders(user.env));
  // Shut down before reading, so the check does not depend on when an open log writes its lines
  // out.
  log::shutdown();
  std::string text = testing::read_text(logs / "launcher.log");
  auto started = text.find("[INFO][launcher_lib] launcher " + std::string(build::kVersion) + " started\n");
  auto settled = text.find("[INFO][launcher_lib] game folder: ");
  ASSERT_NE(started, std::string::npos) << text;
  // Without this check a missing line would pass the comparison below, because npos is the largest
  // size_t.
  ASSERT_NE(settled, std::string::npos) << text;
  EXPECT_LT(started, settled);
  // The file written under the local data folder must now be found under home, so settling also
  // carries over the old folder's contents.
  EXPECT_TRUE(std::filesystem::exists(user.home() / "Games" / "Duskhollow" / "client.bin"));
}

class FakeShell final : public WindowShell {
 public:
  void minimize_main_window() override {}
  Result<void> set_tray_labels(const std::string& open, const std::string& quit) override {
    // Recorded before the failure check, so a refused call leaves its labels here too.
    labels.emplace_back(open, quit);
    if (fail) return std::unexpected(Error::text("menu item is gone"));
    return {};
  }
  std::vector<std::pair<std::string, std::string>> labels;
  bool fail = false;
};

TEST(TraySetLabels, RenamesThroughTheShell) {
  testing::IsolatedUser user;
  FakeShell shell;
  testing::CommandHarness harness(user.env, &shell);
  // An empty label is passed on unchanged, and success answers a null Json.
  EXPECT_EQ(harness.call("tray_set_labels", {{"open", "Open"}, {"quit", ""}}), Json());
  ASSERT_EQ(shell.labels.size(), 1u);
  EXPECT_EQ(shell.labels[0], std::make_pair(std::string("Open"), std::string("")));
  shell.fail = true;
  EXPECT_EQ(harness.call("tray_set_labels", {{"open", "A"}, {"quit", "B"}}),
            CommandResult(std::unexpected(std::string("menu item is gone"))));
}

TEST(TraySetLabels, ChecksArgumentsAndAnswersNullWithoutATray) {
  testing::IsolatedUser user;
  testing::CommandHarness headless(user.env);
  EXPECT_EQ(headless.call("tray_set_labels", {{"open", "Open"}, {"quit", "Quit"}}), Json());
  // A missing key is an error even with no shell to receive the labels.
  EXPECT_EQ(headless.call("tray_set_labels", {{"open", "Open"}}),
            CommandResult(std::unexpected(std::string("command tray_set_labels missing required key quit"))));
  auto wrong = headless.call("tray_set_labels", {{"open", 1}, {"quit", "Quit"}});
  // Reading error() from a result that holds a value is undefined, so the test stops here on
  // success.
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("invalid args `open` for command `tray_set_labels`: ")) << wrong.error();
}

}  // namespace
}  // namespace launcher
