// The headless runner driving whole runs as a real process: events as JSON lines before the
// answer, a stop signal cancelling a run, and the next run resuming it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>
#include <thread>

#include "file_server.hpp"
#include "install/paths.hpp"
#include "install/transfer.hpp"
#include "install_fixture.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

class Ctl : public ::testing::Test, public InstallFixture {
 protected:
  // Starts `duskhollowctl invoke NAME -` with `args` on its standard input.
  pid_t start(const std::string& name, const Json& args) {
    write_text(user.root / "args.json", args.dump());
    std::string in = (user.root / "args.json").string(), out = (user.root / "out.jsonl").string();
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> vars;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) vars.push_back(std::string(var) + "=" + *user.env.get(var));
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string command = name;
    char* argv[] = {const_cast<char*>(DUSKHOLLOWCTL), const_cast<char*>("invoke"), command.data(),
                    const_cast<char*>("-"), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, DUSKHOLLOWCTL, &io, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&io);
    return pid;
  }
  // Waits for the process; gives its exit code and its output lines.
  std::pair<int, std::vector<Json>> finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<Json> lines;
    std::istringstream text(read_text(user.root / "out.jsonl"));
    for (std::string line; std::getline(text, line);) lines.push_back(Json::parse(line));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines};
  }
  std::pair<int, std::vector<Json>> run(const std::string& name, const Json& args) { return finish(start(name, args)); }

  Json sync_args(bool verify) const {
    return Json{{"manifest", manifest_json(files, server.base_url())}, {"verify", verify}};
  }

  FileServer server;
  std::string big = pattern(400'000, 4);
  std::vector<FileEntry> files{entry_for("Data/big.MPQ", big), entry_for("Game.exe", "exe")};
};

TEST_F(Ctl, InstallCancelResumeUpdateRepair) {
  server.put("Data/big.MPQ", big, Serve::Stall);
  server.put("Game.exe", "exe");

  // A stalled download: SIGINT cancels it, the partial file stays.
  pid_t pid = start("game_sync", sync_args(false));
  fs::path partial = partial_path(at("Data/big.MPQ"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(partial); })) << "no partial file";
  kill(pid, SIGINT);
  auto [code, lines] = finish(pid);
  EXPECT_EQ(code, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().dump(), R"({"error":"cancelled"})");
  EXPECT_EQ(lines.front()["event"], "install-progress");
  EXPECT_EQ(lines.front()["payload"]["phase"], "verify");

  // The next run resumes from the partial file and installs everything.
  server.put("Data/big.MPQ", big);
  std::tie(code, lines) = run("game_sync", sync_args(false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lines.back().dump(), R"({"ok":null})");
  EXPECT_EQ(lines[lines.size() - 2]["payload"]["phase"], "done");
  EXPECT_EQ(server.ranges("Data/big.MPQ").back(), "bytes=16-");
  EXPECT_EQ(read_text(at("Data/big.MPQ")), big);
  std::tie(code, lines) = run("game_check", Json{{"manifest", manifest_json(files)}});
  EXPECT_EQ(lines.back()["ok"]["state"], "play");

  // An update: the manifest moves one file to new content.
  std::string next = pattern(400'000, 5);
  server.put("Data/big.MPQ", next);
  files[0] = entry_for("Data/big.MPQ", next);
  std::tie(code, lines) = run("game_check", Json{{"manifest", manifest_json(files)}});
  EXPECT_EQ(lines.back()["ok"]["state"], "update");
  std::tie(code, lines) = run("game_sync", sync_args(false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_text(at("Data/big.MPQ")), next);

  // A repair finds damage that keeps size and time.
  auto time = testing::last_write_time(at("Game.exe"));
  write_text(at("Game.exe"), "EXE");
  set_last_write_time(at("Game.exe"), time);
  std::tie(code, lines) = run("game_sync", sync_args(true));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_text(at("Game.exe")), "exe");
}

}  // namespace
}  // namespace launcher::install

namespace launcher::install {
namespace {

using namespace launcher::testing;

// The realm operator's tool: the manifest of a client folder, stable and verifiable.
TEST(ManifestTool, DescribesAClientFolder) {
  TempDir dir;
  write_text(dir / "client" / "Game.exe", "exe");
  write_text(dir / "client" / "Data" / "b.MPQ", "bbb");
  write_text(dir / "client" / "Data" / "A b.MPQ", "a");
  std::string out = (dir / "out.json").string();
  std::string command = std::string(DUSKHOLLOWCTL) + " manifest '" + (dir / "client").string() +
                        "' --base-url http://cdn.test/c/ --version 2.0 --executable Game.exe --realmlist realm.test"
                        " --config realmName=Duskhollow > '" + out + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto manifest = read_manifest(Json::parse(read_text(out)));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "2.0");
  EXPECT_EQ(manifest->base_url, "http://cdn.test/c/");
  EXPECT_EQ(manifest->config, (std::map<std::string, std::string>{{"realmName", "Duskhollow"}}));
  ASSERT_EQ(manifest->files.size(), 3u);
  EXPECT_EQ(manifest->files[0], entry_for("Data/A b.MPQ", "a"));
  EXPECT_EQ(manifest->files[1], entry_for("Data/b.MPQ", "bbb"));
  EXPECT_EQ(manifest->files[2], entry_for("Game.exe", "exe"));

  EXPECT_NE(std::system((std::string(DUSKHOLLOWCTL) + " manifest '" + (dir / "client").string() + "' 2>/dev/null").c_str()), 0);
}

// Every manifest the tool writes names an executable the launcher will start.
TEST(ManifestTool, ExecutableIsOneOfTheListedFilesNamedExactly) {
  TempDir dir;
  write_text(dir / "client" / "Game.exe", "exe");
  write_text(dir / "client" / "Data" / "b.MPQ", "bbb");
  struct Case {
    std::string given;
    std::optional<std::string> written;  // none: refused
  };
  const Case cases[] = {
      {"Game.exe", "Game.exe"},   {"./Game.exe", "Game.exe"}, {"././Data//b.MPQ", "Data/b.MPQ"},
      {"../Game.exe", {}},        {"/Game.exe", {}},          {"game.exe", {}},
      {"Missing.exe", {}},        {"Data", {}},               {"Data\\b.MPQ", {}},
  };
  for (const auto& c : cases) {
    std::string out = (dir / "out.json").string();
    std::string command = std::string(DUSKHOLLOWCTL) + " manifest '" + (dir / "client").string() +
                          "' --base-url http://cdn.test/c/ --version 2.0 --executable '" + c.given +
                          "' --realmlist realm.test > '" + out + "' 2>/dev/null";
    int status = std::system(command.c_str());
    if (!c.written) {
      EXPECT_NE(status, 0) << c.given;
      continue;
    }
    ASSERT_EQ(status, 0) << c.given;
    auto manifest = read_manifest(Json::parse(read_text(out)));
    ASSERT_TRUE(manifest) << c.given;
    EXPECT_EQ(manifest->executable, *c.written);
    EXPECT_TRUE(resolve_client_path(dir / "client", manifest->executable)) << c.given;
  }
}

}  // namespace
}  // namespace launcher::install
