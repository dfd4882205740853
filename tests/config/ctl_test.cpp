#include <gtest/gtest.h>

#include <map>

#include "config/game_fixture.hpp"
#include "support/child.hpp"

namespace launcher::testing {
namespace {

// Runs the headless runner as this user; the answer is its last line of output.
struct Ctl {
  // Borrowed, so the folder must outlive this object. Its user root also holds the child's input
  // and output files.
  const GameFolder& folder;

  Json invoke(std::string_view name, const Json& args, int* exit_code = nullptr) const {
    auto root = folder.user.root.path();
    auto out = root / "ctl.out";
    write_text(root / "ctl.in", args.dump());
    std::map<std::string, std::string> vars;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "APPDATA", "LOCALAPPDATA"}) {
      vars[var] = *folder.user.env.get(var);
    }
    if (auto path = platform::process_environment().get("PATH")) vars["PATH"] = *path;
    Child child(DUSKHOLLOWCTL, {"invoke", std::string(name), "-"}, vars, root / "ctl.in", out);
    int code = child.wait();
    if (exit_code != nullptr) *exit_code = code;
    std::string text = read_text(out);
    // Searches from before the final newline, which would otherwise be found first. For "a\nb\n",
    // four bytes, the search starts at index 2, finds the newline at 1 and leaves "b\n".
    auto last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    auto line = text.substr(last == std::string::npos ? 0 : last + 1);
    // Does not throw on bad JSON: the discarded value it gives fails the caller's comparison
    // instead.
    return Json::parse(line, nullptr, false);
  }
};

TEST(Duskhollowctl, GameOptionsSetAreReadBackAndArgumentErrorsExitWithOne) {
  GameFolder folder;
  Ctl ctl{folder};
  // write_config_text does not create this folder, so it has to be there first.
  std::filesystem::create_directories(folder.install / "WTF");
  // These values survive the trip through the file: 75 is below the cap of 300, and 0.25 fits the
  // two decimals a volume is written with.
  Json options = {{"display", "fullscreen"}, {"resolution", "1280x720"}, {"vsync", true},
                  {"maxFps", 75}, {"sound", false}, {"volume", 0.25}};
  int code = -1;
  EXPECT_EQ(ctl.invoke("game_options_set", {{"options", options}}, &code), (Json{{"ok", nullptr}}));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ctl.invoke("game_options_get", Json::object()),
            (Json{{"ok", {{"editable", true}, {"running", false}, {"options", options}}}}));
  EXPECT_EQ(ctl.invoke("game_options_set", {{"options", {{"display", "x"}}}}, &code),
            (Json{{"error", "invalid args `options` for command `game_options_set`: missing field `resolution`"}}));
  EXPECT_EQ(code, 1);
}

TEST(Duskhollowctl, LaunchStartsTheGame) {
  GameFolder folder;
  Ctl ctl{folder};
  auto game = folder.add_game("Duskhollow.sh");
  Json args = {{"manifest", GameFolder::manifest("Duskhollow.sh", {{"gxVSync", "1"}})},
               {"ticket", kTicket}, {"account", "hero"}, {"locale", "frFR"}};
  int code = -1;
  EXPECT_EQ(ctl.invoke("game_launch", args, &code), (Json{{"ok", nullptr}}));
  EXPECT_EQ(code, 0);
  // The runner does not wait for the game. It has already exited here, while the script may still
  // be writing its records.
  ASSERT_TRUE(wait_for_file(game.started()));
  game.tell_exit();
  // What the game prints goes to standard error: standard output stays JSON lines.
  EXPECT_EQ(read_text(folder.user.root.path() / "ctl.out").find("the game talks"), std::string::npos);
  EXPECT_EQ(game.cwd(), platform::path_text(std::filesystem::canonical(folder.install)) + "\n");
  EXPECT_EQ(game.argc(), "0\n");
  // There was no file before, so the lines stand in the order they were added: the manifest's own
  // settings, the realm, the account and the locale. The account is put in upper case and joined
  // to the ticket with "#".
  EXPECT_EQ(game.config(), "SET gxVSync \"1\"\r\nSET realmlist \"realm.example:3724\"\r\nSET accountName \"HERO#" +
                               std::string(kTicket) + "\"\r\nSET locale \"frFR\"\r\nSET installLocale \"frFR\"\r\n");
  auto log = read_text(folder.user.local_dir() / "logs" / "Duskhollow.log");
  EXPECT_NE(log.find("game started: "), std::string::npos) << log;
  // The ticket belongs in the game's configuration but must stay out of the log.
  EXPECT_EQ(log.find(kTicket), std::string::npos);
}

}  // namespace
}  // namespace launcher::testing
