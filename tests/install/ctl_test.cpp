// The headless runner driving whole runs as a real process: events as JSON lines before the
// answer, a stop signal cancelling a run, and the next run resuming it.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "file_server.hpp"
#include "install/chunk_list.hpp"
#include "install/chunk_list_file.hpp"
#include "install/paths.hpp"
#include "install_fixture.hpp"
#include "support/child.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

class Ctl : public ::testing::Test, public InstallFixture {
 protected:
  // Starts `duskhollowctl invoke NAME -` with `args` on its standard input; its output goes
  // to `out` in the user's folder.
  std::unique_ptr<Child> start(const std::string& name, const Json& args, const std::string& out = "out.jsonl") {
    write_text(user.root / (out + ".args"), args.dump());
    std::map<std::string, std::string> vars;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "APPDATA", "LOCALAPPDATA"}) {
      vars[var] = *user.env.get(var);
    }
    auto child = std::make_unique<Child>(DUSKHOLLOWCTL, std::vector<std::string>{"invoke", name, "-"}, vars,
                                         user.root / (out + ".args"), user.root / out);
    EXPECT_TRUE(child->started());
    return child;
  }
  // Waits for the process; gives its exit code and its output lines.
  std::pair<int, std::vector<Json>> finish(Child& child, const std::string& out = "out.jsonl") {
    int code = child.wait();
    std::vector<Json> lines;
    std::istringstream text(read_text(user.root / out));
    for (std::string line; std::getline(text, line);) lines.push_back(Json::parse(line));
    return {code, lines};
  }
  std::pair<int, std::vector<Json>> run(const std::string& name, const Json& args, const std::string& out = "out.jsonl") {
    return finish(*start(name, args, out), out);
  }
  bool downloading(const std::string& out) const {
    return read_text(user.root / out).find(R"("phase":"download")") != std::string::npos;
  }
  // Every file under the user's folders with its content, to show that nothing changed.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(user.root.path())) {
      if (item.is_regular_file() && item.path().extension() != ".jsonl" && item.path().extension() != ".args") {
        out[platform::path_text(item.path())] = read_text(item.path());
      }
    }
    return out;
  }

  // Every file of the manifest installed by one whole run.
  void install() {
    server.put("Data/big.MPQ", big);
    server.put("Game.exe", "exe");
    auto [code, lines] = run("game_sync", sync_args(false));
    ASSERT_EQ(code, 0) << (lines.empty() ? std::string("no output") : lines.back().dump());
  }

  Json sync_args(bool verify) const {
    return Json{{"manifest", manifest_json(files, server.base_url())}, {"verify", verify}};
  }

  FileServer server;
  std::string big = pattern(400'000, 4);
  std::vector<FileEntry> files{entry_for("Data/big.MPQ", big), entry_for("Game.exe", "exe")};
};

TEST_F(Ctl, AStopSignalCancelsARunAndTheNextRunResumesIt) {
  // A stalled download: SIGINT cancels it, the partial file stays. (Under Wine a console event
  // does not reach a program started without a console: there the download drops halfway.)
  server.put("Data/big.MPQ", big, kWindows ? Serve::DropHalfway : Serve::Stall);
  server.put("Game.exe", "exe");

  auto child = start("game_sync", sync_args(false));
  if (!kWindows) {
    // The stalled answer's first bytes have arrived (the runner writes each event as it comes):
    // the partial file alone may still be empty.
    ASSERT_TRUE(wait_until([&] { return read_text(user.root / "out.jsonl").find(R"("phase":"download")") != std::string::npos; }))
        << "no bytes received";
    child->interrupt();
  }
  auto [code, lines] = finish(*child);
  EXPECT_EQ(code, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().dump(), kWindows ? R"({"error":"network"})" : R"({"error":"cancelled"})");
  EXPECT_EQ(lines.front()["event"], "install-progress");
  EXPECT_EQ(lines.front()["payload"]["phase"], "verify");

  // The next run resumes from the partial file and installs everything.
  server.put("Data/big.MPQ", big);
  std::tie(code, lines) = run("game_sync", sync_args(false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lines.back().dump(), R"({"ok":null})");
  EXPECT_EQ(lines[lines.size() - 2]["payload"]["phase"], "done");
  EXPECT_EQ(server.ranges("Data/big.MPQ").back(), kWindows ? "bytes=200000-" : "bytes=16-");
  EXPECT_EQ(read_text(at("Data/big.MPQ")), big);
  std::tie(code, lines) = run("game_check", Json{{"manifest", manifest_json(files)}});
  EXPECT_EQ(lines.back()["ok"]["state"], "play");
}

TEST_F(Ctl, AManifestWithNewContentIsAnUpdateThatTheNextRunInstalls) {
  ASSERT_NO_FATAL_FAILURE(install());
  std::string next = pattern(400'000, 5);
  server.put("Data/big.MPQ", next);
  files[0] = entry_for("Data/big.MPQ", next);
  auto [code, lines] = run("game_check", Json{{"manifest", manifest_json(files)}});
  EXPECT_EQ(lines.back()["ok"]["state"], "update");
  std::tie(code, lines) = run("game_sync", sync_args(false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_text(at("Data/big.MPQ")), next);
}

TEST_F(Ctl, ARepairMendsDamageThatKeepsSizeAndTime) {
  ASSERT_NO_FATAL_FAILURE(install());
  auto time = testing::last_write_time(at("Game.exe"));
  write_text(at("Game.exe"), "EXE");
  set_last_write_time(at("Game.exe"), time);
  auto [code, lines] = run("game_sync", sync_args(true));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_text(at("Game.exe")), "exe");
}

// A run killed while it updates a file from its chunks leaves a partial file that holds only
// verified bytes; the next run resumes it like any other.
TEST_F(Ctl, KillDuringAChunkedUpdateThenTheNextRunFinishes) {
  const std::string old = pattern(6 << 20, 4);
  std::string next = old;
  next.replace(5'000'000, 30'000, pattern(30'000, 8));
  files[0] = entry_for("Data/big.MPQ", old);
  server.put("Data/big.MPQ", old);
  server.put("Game.exe", "exe");
  ASSERT_EQ(run("game_sync", sync_args(false)).first, 0);

  write_text(user.root / "next.bin", next);
  server.put("Data/big.MPQ", next, Serve::StallRange);
  server.put("Data/big.MPQ.chunks",
             encode_chunk_list(chunk_list_of(user.root / "next.bin", ChunkParams::with_average(64 * 1024)).value()));
  files[0] = entry_for("Data/big.MPQ", next);
  auto child = start("game_sync", sync_args(false));
  fs::path partial = at("Data/big.MPQ.part");
  // The copied start is on disk and the changed part is on its way.
  ASSERT_TRUE(wait_until([&] {
    std::error_code ec;
    return fs::file_size(partial, ec) >= (1u << 20) && !ec && !server.ranges("Data/big.MPQ").empty();
  }));
  child->kill_hard();
  EXPECT_NE(child->wait(), 0);
  std::string kept = read_text(partial);
  EXPECT_EQ(kept, next.substr(0, kept.size()));
  EXPECT_EQ(read_text(at("Data/big.MPQ")), old);

  server.put("Data/big.MPQ", next);
  auto [code, lines] = run("game_sync", sync_args(false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lines.back().dump(), R"({"ok":null})");
  EXPECT_EQ(read_text(at("Data/big.MPQ")), next);
  EXPECT_EQ(server.ranges("Data/big.MPQ").back(), "bytes=" + std::to_string(kept.size()) + "-");
}

// Two launchers, or a launcher and the runner, on one install folder: the second run answers
// "busy" at once and changes nothing while the first goes on to a complete install. A run
// killed outright does not keep the next one out.
TEST_F(Ctl, SecondRunOnOneInstallFolderIsBusyAndTouchesNothing) {
  server.put("Data/big.MPQ", big, Serve::Held);
  server.put("Game.exe", "exe");
  auto first = start("game_sync", sync_args(false), "first.jsonl");
  ASSERT_TRUE(wait_until([&] { return downloading("first.jsonl"); })) << "the first run did not start downloading";
  auto before = tree();
  for (bool verify : {false, true}) {
    auto [code, lines] = run("game_sync", sync_args(verify), "second.jsonl");
    EXPECT_EQ(code, 1);
    ASSERT_EQ(lines.size(), 1u) << "no event before the answer";
    EXPECT_EQ(lines.back().dump(), R"({"error":"busy"})");
  }
  auto [code, lines] = run("settings_set_install_dir", Json{{"dir", platform::path_text(user.root / "elsewhere")}}, "third.jsonl");
  EXPECT_EQ(lines.back().dump(), R"({"error":"busy"})");
  EXPECT_EQ(tree(), before);

  server.release();
  std::tie(code, lines) = finish(*first, "first.jsonl");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lines.back().dump(), R"({"ok":null})");
  EXPECT_EQ(read_text(at("Data/big.MPQ")), big);
  EXPECT_EQ(read_text(at("Game.exe")), "exe");
  EXPECT_EQ(load_records(records()).size(), 2u);

  // A run killed while it holds the lock: the next one goes ahead.
  std::string next = pattern(400'000, 6);
  server.put("Data/big.MPQ", next, Serve::Stall);
  files[0] = entry_for("Data/big.MPQ", next);
  auto killed = start("game_sync", sync_args(false), "killed.jsonl");
  ASSERT_TRUE(wait_until([&] { return downloading("killed.jsonl"); }));
  killed->kill_hard();
  killed->wait();
  server.put("Data/big.MPQ", next);
  std::tie(code, lines) = run("game_sync", sync_args(false), "after.jsonl");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lines.back().dump(), R"({"ok":null})");
  EXPECT_EQ(read_text(at("Data/big.MPQ")), next);
}

}  // namespace
}  // namespace launcher::install

namespace launcher::install {
namespace {

using namespace launcher::testing;

// `duskhollowctl manifest ARGS…`: its exit code, its output in `out`.
int manifest_tool(const TempDir& dir, std::vector<std::string> args, const fs::path& out) {
  args.insert(args.begin(), {"manifest", platform::path_text(dir / "client")});
  write_text(dir / "empty", "");
  Child child(DUSKHOLLOWCTL, args, {}, dir / "empty", out);
  return child.wait();
}

// The realm operator's tool: the manifest of a client folder, stable and verifiable.
TEST(ManifestTool, DescribesAClientFolder) {
  TempDir dir;
  write_text(dir / "client" / "Game.exe", "exe");
  write_text(dir / "client" / "Data" / "b.MPQ", "bbb");
  write_text(dir / "client" / "Data" / "A b.MPQ", "a");
  auto out = dir / "out.json";
  ASSERT_EQ(manifest_tool(dir, {"--base-url", "http://cdn.test/c/", "--version", "2.0", "--executable", "Game.exe",
                                "--realmlist", "realm.test", "--config", "realmName=Duskhollow"}, out),
            0);
  auto manifest = read_manifest(Json::parse(read_text(out)));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "2.0");
  EXPECT_EQ(manifest->base_url, "http://cdn.test/c/");
  EXPECT_EQ(manifest->config, (std::map<std::string, std::string>{{"realmName", "Duskhollow"}}));
  ASSERT_EQ(manifest->files.size(), 3u);
  EXPECT_EQ(manifest->files[0], entry_for("Data/A b.MPQ", "a"));
  EXPECT_EQ(manifest->files[1], entry_for("Data/b.MPQ", "bbb"));
  EXPECT_EQ(manifest->files[2], entry_for("Game.exe", "exe"));

  EXPECT_NE(manifest_tool(dir, {}, dir / "none.json"), 0);
}

// With --chunk-lists the tool publishes a list beside every file, and never takes its own lists
// for client files when it runs again over the folder.
TEST(ManifestTool, WritesChunkListsBesideTheFiles) {
  TempDir dir;
  const std::string big = pattern(300'000, 2);
  write_text(dir / "client" / "Game.exe", "exe");
  write_text(dir / "client" / "Data" / "big.MPQ", big);
  write_text(dir / "client" / "notes.chunks", "a client file that only looks like a list");
  const std::vector<std::string> args{"--base-url", "http://cdn.test/c/", "--version", "2.0", "--executable",
                                      "Game.exe", "--realmlist", "realm.test", "--chunk-lists"};
  auto out = dir / "out.json";
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(manifest_tool(dir, args, out), 0);
    auto manifest = read_manifest(Json::parse(read_text(out)));
    ASSERT_TRUE(manifest);
    std::vector<std::string> paths;
    for (const auto& f : manifest->files) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Data/big.MPQ", "Game.exe", "notes.chunks"})) << "run " << run;
    auto list = decode_chunk_list(read_text(dir / "client" / "Data" / "big.MPQ.chunks"), entry_for("Data/big.MPQ", big));
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->params, ChunkParams::with_average(kDefaultChunkAverage));
    EXPECT_TRUE(decode_chunk_list(read_text(dir / "client" / "Game.exe.chunks"), entry_for("Game.exe", "exe")));
  }
  // Published files: the web server must be able to read them, whoever it runs as.
  if (!kWindows) {
    auto perms = fs::status(dir / "client" / "Data" / "big.MPQ.chunks").permissions();
    EXPECT_EQ(perms & fs::perms::others_read, fs::perms::others_read);
  }
  auto with_average = [&](std::string average) {
    auto more = args;
    more.insert(more.end(), {"--chunk-average", average});
    return manifest_tool(dir, more, out);
  };
  EXPECT_EQ(with_average("16384"), 0);
  EXPECT_EQ(decode_chunk_list(read_text(dir / "client" / "Data" / "big.MPQ.chunks"), entry_for("Data/big.MPQ", big))
                ->params.avg_size,
            16384u);
  for (const char* bad : {"1000", "8192", "65536x", "33554432"}) EXPECT_EQ(with_average(bad), 2) << bad;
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
    auto out = dir / "out.json";
    int status = manifest_tool(dir, {"--base-url", "http://cdn.test/c/", "--version", "2.0", "--executable", c.given,
                                     "--realmlist", "realm.test"}, out);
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
