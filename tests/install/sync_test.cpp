/*
 * Runs the game_sync command against a local file server and a temporary install folder, then
 * checks the files, the install record, the requests made and the progress events. Most tests go
 * through the command table; those that need their own free-space figure, cancel flag or folders
 * fill a SyncContext and call sync_install directly. The order they pin down is strays first, then
 * a verdict on each file, then the weighing of free space and the downloads. Outside Windows, a
 * second fixture repeats the space checks on a real, tiny file system.
 */
#include <gtest/gtest.h>

#include "support/system.hpp"

#include <thread>

#ifndef _WIN32
#include <sys/mount.h>
#include <cerrno>
#include <cstring>
#endif

#include "file_server.hpp"
#include "install/sync.hpp"
#include "install/transfer.hpp"
#include "install_fixture.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

// Each file in `contents` is put on the server and entered in `files` at the same index, so
// files[0] is Data/a.MPQ, files[1] Data/b.MPQ and files[2] Game.exe. Together they are 305,000
// bytes, the total that many tests expect.
class Sync : public ::testing::Test, public InstallFixture {
 protected:
  Sync() {
    for (const auto& [path, content] : contents) {
      server.put(path, content);
      files.push_back(entry_for(path, content));
    }
  }

  // An empty list stands for the three standard files, so a manifest without files cannot be asked
  // for through this helper.
  CommandResult sync(bool verify = false, std::vector<FileEntry> list = {}) {
    if (list.empty()) list = files;
    return harness.call("game_sync", Json{{"manifest", manifest_json(list, server.base_url())}, {"verify", verify}});
  }
  void install_all() {
    ASSERT_TRUE(sync());
    // Skips the events of the first install, so that the next events() returns those of the run
    // under test.
    events_before = harness.sink.events().size();
  }
  // The events of the last run, as (phase, file, verdict) texts or whole payloads.
  std::vector<Json> events() {
    // Returns what came since the last call and moves the mark forward. A second call gives only
    // newer events, so a test that needs the list twice has to keep it.
    auto all = harness.sink.events();
    std::vector<Json> out;
    for (std::size_t i = events_before; i < all.size(); ++i) {
      EXPECT_EQ(all[i].first, "install-progress");
      out.push_back(all[i].second);
    }
    events_before = all.size();
    return out;
  }
  // Reduces the verify events to "path verdict", in the order they were sent; other phases are
  // dropped.
  std::vector<std::string> verdicts(const std::vector<Json>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) {
      if (e["phase"] == "verify") out.push_back(e["file"].get<std::string>() + " " + e["verdict"].get<std::string>());
    }
    return out;
  }
  void damage(const std::string& rel) {
    // Same size and same time: only hashing can tell.
    auto time = testing::last_write_time(at(rel));
    std::string text = read_text(at(rel));
    // Flips one bit of the first byte, so the file must not be empty.
    text[0] = static_cast<char>(text[0] ^ 1);
    write_text(at(rel), text);
    // Has to come after the write, which sets a new time.
    set_last_write_time(at(rel), time);
  }

  FileServer server;
  const std::vector<std::pair<std::string, std::string>> contents{
      {"Data/a.MPQ", pattern(200'000, 1)}, {"Data/b.MPQ", pattern(100'000, 2)}, {"Game.exe", pattern(5'000, 3)}};
  std::vector<FileEntry> files;
  std::size_t events_before = 0;
};

TEST_F(Sync, AnEmptyFolderGetsEveryFileAndTheirRecordWithProgressInOrder) {
  write_text(at("Data/stray.MPQ"), "no client yet: left alone");
  auto r = sync();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Json(nullptr));
  auto list = events();
  ASSERT_GE(list.size(), 5u);
  // Missing files leave nothing to hash, so the byte figures stay 0 while filesDone still counts
  // 1, 2, 3.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].dump(), Json({{"phase", "verify"}, {"file", files[i].path}, {"verdict", "missing"},
                                    {"doneBytes", 0}, {"totalBytes", 0}, {"filesDone", i + 1}, {"filesTotal", 3}})
                                  .dump());
  }
  EXPECT_EQ(list[3]["phase"], "download");
  EXPECT_EQ(list.back().dump(), R"({"phase":"done","file":"","verdict":null,"doneBytes":305000,"totalBytes":305000,"filesDone":3,"filesTotal":3})");
  for (const auto& [path, content] : contents) EXPECT_EQ(read_text(at(path)), content);
  EXPECT_EQ(read_text(at("Data/stray.MPQ")), "no client yet: left alone");
  auto rows = load_records(records());
  EXPECT_EQ(rows.size(), 3u);
  // The row has to carry the size and time of the file as it lies on disk; otherwise the next run
  // could not rely on it and would hash the file again.
  EXPECT_EQ(rows["Data/a.MPQ"], *record_from_file(at("Data/a.MPQ"), files[0].sha256));
  // The check command has to agree with what the sync has just recorded.
  EXPECT_EQ(harness.call("game_check", Json{{"manifest", manifest_json(files)}})->at("state"), "play");
}

// A client file that is a link, even to the right content, is replaced by a file of its own;
// the file it pointed at is untouched.
TEST_F(Sync, LinkedClientFileIsReplacedNotFollowed) {
  TempDir outside;
  write_text(outside / "b.MPQ", contents[1].second);
  fs::create_directories(at("Data"));
  MAKE_LINK_OR_SKIP(outside / "b.MPQ", at("Data/b.MPQ"));
  auto r = sync(true);
  ASSERT_TRUE(r) << r.error();
  // The content behind the link is right, so the verdict "different" comes from the link itself.
  EXPECT_EQ(verdicts(events())[1], "Data/b.MPQ different");
  EXPECT_FALSE(fs::is_symlink(at("Data/b.MPQ")));
  EXPECT_EQ(read_text(at("Data/b.MPQ")), contents[1].second);
  EXPECT_EQ(read_text(outside / "b.MPQ"), contents[1].second);
}

TEST_F(Sync, RepeatRunTrustsTheRecordAndReadsNothing) {
  install_all();
  auto rows = load_records(records());
  damage("Data/a.MPQ");  // not noticed: the record vouches for size and time
  ASSERT_TRUE(sync());
  auto list = events();
  EXPECT_EQ(verdicts(list), (std::vector<std::string>{"Data/a.MPQ ok", "Data/b.MPQ ok", "Game.exe ok"}));
  EXPECT_EQ(list.back().dump(), R"({"phase":"done","file":"","verdict":null,"doneBytes":0,"totalBytes":0,"filesDone":0,"filesTotal":0})");
  // Three verdicts and the closing event: no download was announced.
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(load_records(records()), rows);
}

// A run that confirms the record as it stands does not write it again; one that drops a row does.
TEST_F(Sync, RecordIsRewrittenOnlyWhenItsRowsChange) {
  install_all();
  auto rows = load_records(records());
  std::string spaced = read_text(records()) + "\n  ";  // same rows, text a rewrite would not keep
  write_text(records(), spaced);
  ASSERT_TRUE(sync());
  EXPECT_EQ(read_text(records()), spaced);

  // Data/b.MPQ is no longer named, so its row goes. The rows then differ from those loaded, and
  // the file is written anew without the added white space.
  ASSERT_TRUE(sync(false, {files[0], files[2]}));
  rows.erase("Data/b.MPQ");
  EXPECT_EQ(load_records(records()), rows);
  EXPECT_NE(read_text(records()), spaced);
}

TEST_F(Sync, RepairHashesEveryFileAndMendsTheDamage) {
  install_all();
  damage("Data/a.MPQ");
  // Taken before the repair, so the check below can show that exactly one file was fetched again.
  auto requests = server.requests().size();
  ASSERT_TRUE(sync(true));
  auto list = events();
  EXPECT_EQ(verdicts(list), (std::vector<std::string>{"Data/a.MPQ different", "Data/b.MPQ ok", "Game.exe ok"}));
  // A repair reads everything, so the total is 200,000 + 100,000 + 5,000 bytes even though two
  // files are intact. By the third verdict all of it has been read.
  EXPECT_EQ(list[0]["totalBytes"], 305'000);
  EXPECT_EQ(list[2]["doneBytes"], 305'000);
  EXPECT_EQ(server.requests().size(), requests + 1);
  EXPECT_EQ(read_text(at("Data/a.MPQ")), contents[0].second);
  EXPECT_EQ(load_records(records()).size(), 3u);
}

TEST_F(Sync, NewTimeSameContentIsHashedAndRecorded) {
  install_all();
  // The time no longer matches the record, which is then no proof of the content. The hash still
  // fits, so the verdict is "ok" and the row takes the new time, in milliseconds: 1,600,000,000 s
  // becomes 1,600,000,000,000.
  set_mtime(at("Game.exe"), 1'600'000'000);
  ASSERT_TRUE(sync());
  auto list = events();
  EXPECT_EQ(verdicts(list), (std::vector<std::string>{"Data/a.MPQ ok", "Data/b.MPQ ok", "Game.exe ok"}));
  EXPECT_EQ(list[2]["totalBytes"], 5'000);  // only the retimed file was hashed
  EXPECT_EQ(load_records(records())["Game.exe"].mtime, 1'600'000'000'000u);
}

TEST_F(Sync, PlanDownloadsUnhashedFirstThenMismatches) {
  // A missing, B present with the right size but wrong content, C with the wrong size.
  write_text(at("Data/b.MPQ"), pattern(100'000, 7));
  // Five bytes instead of 5,000: the size alone settles it, without hashing. Data/b.MPQ has its
  // right size of 100,000 and has to be read first. That is why Game.exe overtakes it below, in
  // the requests as in the verdicts, although the manifest names it later.
  write_text(at("Game.exe"), "short");
  std::vector<FileEntry> order{files[0], files[1], files[2]};
  ASSERT_TRUE(sync(false, order));
  auto req = server.requests();
  EXPECT_EQ(req, (std::vector<std::string>{"Data/a.MPQ", "Game.exe", "Data/b.MPQ"}));
  EXPECT_EQ(verdicts(events()), (std::vector<std::string>{"Data/a.MPQ missing", "Game.exe different", "Data/b.MPQ different"}));
}

TEST_F(Sync, StrayFilesAreSetAsideOnceTheClientIsThere) {
  install_all();
  write_text(at("Data/stray.MPQ"), "x");
  write_text(at("Interface/old.lua"), "y");
  ASSERT_TRUE(sync());
  EXPECT_FALSE(fs::exists(at("Data/stray.MPQ")));
  EXPECT_EQ(read_text(at("Removed files/Data/stray.MPQ")), "x");
  // the page is told how many, once, before the files are judged
  auto list = events();
  ASSERT_FALSE(list.empty());
  // Both strays are counted, the one in Data and the one in Interface; neither is named in the
  // event.
  EXPECT_EQ(list[0].dump(), R"({"phase":"stray","file":"","verdict":null,"doneBytes":0,"totalBytes":0,"filesDone":2,"filesTotal":2})");
  ASSERT_TRUE(sync());
  for (const auto& e : events()) EXPECT_NE(e["phase"], "stray");  // nothing more to set aside: no word
}

TEST_F(Sync, UnsafePathFailsBeforeAnyEvent) {
  install_all();
  write_text(at("Data/stray.MPQ"), "x");
  auto list = files;
  // Climbs out of Data and then out of the install folder.
  list.push_back(entry_for("Data/../../outside", "x"));
  auto r = sync(false, list);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unsafe");
  auto seen = events();  // the stray step came first, and said so; nothing else
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["phase"], "stray");
  // The stray was moved before the path was refused, and the refusal does not bring it back.
  EXPECT_FALSE(fs::exists(at("Data/stray.MPQ")));
  EXPECT_FALSE(fs::exists(user.root.path() / "outside"));
}

TEST_F(Sync, MalformedManifestTouchesNothing) {
  // The version is a number instead of a string, so the arguments are refused before a run begins:
  // no folder, no record, and no run left marked as active.
  auto r = harness.call("game_sync", Json{{"manifest", Json{{"version", 1}}}, {"verify", false}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `manifest` for command `game_sync`: invalid type: integer `1`, expected a string");
  EXPECT_FALSE(fs::exists(game()));
  EXPECT_FALSE(fs::exists(records()));
  EXPECT_FALSE(harness.launcher.run_active());
}

TEST_F(Sync, ServerFailuresBecomeCodes) {
  struct Case {
    Serve serve;
    std::string code;
  };
  // The cases share one install folder, and Game.exe alone is served badly. As no case succeeds,
  // Game.exe is still wanted in the next one.
  for (const auto& c : std::vector<Case>{{Serve::NotFound, "http"}, {Serve::WrongAlways, "corrupt"}, {Serve::DropHalfway, "network"}}) {
    server.put("Game.exe", contents[2].second, c.serve);
    auto r = sync();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.code);
  }
  // A failed run has to clear this too, or the next sync would be answered with "busy".
  EXPECT_FALSE(harness.launcher.run_active());
}

// A "disk" failure says where: "Not a directory" alone sends the player nowhere.
TEST_F(Sync, DiskFailuresNameTheirPath) {
  auto blocked = user.root.path() / "blocked";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path records;
    fs::path named;
  } cases[] = {
      {"a file where a folder goes", [&] { write_text(at("Data"), "a file"); }, records(), at("Data")},
      {"a file where the record's folder goes", [&] { write_text(blocked, "a file"); }, blocked / "installed.json", blocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also takes away the file that the first case puts in place of the Data folder, which would
    // otherwise fail the second case too early.
    fs::remove_all(game());
    c.arrange();
    SyncContext ctx = sync_context();
    ctx.records_file = c.records;
    auto r = sync_install(ctx, read_manifest(manifest_json(files, server.base_url())).value(), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().answer(), "disk");
    // The path named is the obstacle itself, not the file that was to go below it: `Data` rather
    // than `Data/a.MPQ`, `blocked` rather than `blocked/installed.json`.
    EXPECT_TRUE(r.error().detail.starts_with(platform::path_text(c.named) + ": ")) << r.error().detail;
  }
}

TEST_F(Sync, BusyWhileRunningThenCancelAndResume) {
  server.put("Data/a.MPQ", contents[0].second, Serve::Stall);
  // The command goes on after dispatch returns; the promise carries its answer back to this thread
  // once the run has ended.
  std::promise<CommandResult> first;
  harness.table.dispatch("game_sync", Json{{"manifest", manifest_json(files, server.base_url())}, {"verify", false}},
                         [&](CommandResult r) { first.set_value(std::move(r)); });
  // The stalled answer's first bytes have arrived: the partial file alone may still be empty.
  ASSERT_TRUE(wait_until([&] {
    for (const auto& [name, payload] : harness.sink.events()) {
      if (payload.value("phase", "") == "download" && payload.value("doneBytes", std::uint64_t{0}) >= 16) return true;
    }
    return false;
  })) << "no bytes received";

  // A second sync is turned away while the first one runs, but a check is still answered.
  EXPECT_EQ(sync().error(), "busy");
  EXPECT_TRUE(harness.call("game_check", Json{{"manifest", manifest_json(files)}}));
  EXPECT_EQ(harness.call("game_cancel").value(), Json(nullptr));
  // Waits for the cancelled run to end, so the partial file and the record are no longer being
  // written when they are read below.
  auto r = first.get_future().get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cancelled");
  EXPECT_EQ(read_text(partial_path(at("Data/a.MPQ"))), contents[0].second.substr(0, 16));
  EXPECT_EQ(load_records(records()).size(), 0u);  // saved before the downloads: nothing current yet

  server.put("Data/a.MPQ", contents[0].second, Serve::Normal);
  ASSERT_TRUE(sync());
  // Offsets count from 0, so with bytes 0 to 15 kept, the first one still wanted is 16.
  EXPECT_EQ(server.ranges("Data/a.MPQ").back(), "bytes=16-");
  EXPECT_EQ(read_text(at("Data/a.MPQ")), contents[0].second);
}

TEST_F(Sync, CancelWithoutARunIsForgottenByTheNextRun) {
  // With nothing running there is nothing to stop. The request must not linger, or the next run
  // would end as cancelled.
  EXPECT_EQ(harness.call("game_cancel").value(), Json(nullptr));
  EXPECT_TRUE(sync());
}

TEST_F(Sync, CancelDuringHashingLeavesTheRecordAsItWas) {
  install_all();
  std::string before = read_text(records());
  // Set before the run starts, so the outcome does not depend on timing. With `verify` on, the run
  // has all three files to hash and stops without touching the record.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  SyncContext ctx = sync_context(cancel);
  auto manifest = read_manifest(manifest_json(files, server.base_url())).value();
  auto r = sync_install(ctx, manifest, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "cancelled");
  EXPECT_EQ(read_text(records()), before);
}

TEST_F(Sync, DownloadEventsCountTheResumedPartAndAreCapped) {
  set_bandwidth(1);  // slow enough for several events
  std::string big = pattern(1'500'000, 5);
  server.put("Data/big.MPQ", big);
  // The true beginning of the file, so the download can carry on from byte 1,000,000 with 500,000
  // still to come.
  write_text(partial_path(at("Data/big.MPQ")), big.substr(0, 1'000'000));
  ASSERT_TRUE(sync(false, {entry_for("Data/big.MPQ", big)}));
  auto list = events();
  std::vector<Json> downloads;
  for (const auto& e : list) {
    if (e["phase"] == "download") downloads.push_back(e);
  }
  ASSERT_FALSE(downloads.empty());
  // Strictly more than the resumed part: the first event already counts new bytes on top of it.
  EXPECT_GT(downloads.front()["doneBytes"].get<std::uint64_t>(), 1'000'000u);
  for (const auto& e : downloads) {
    EXPECT_LE(e["doneBytes"].get<std::uint64_t>(), 1'500'000u);
    // The single file is unfinished during the whole download phase, so it does not count as done
    // in these events.
    EXPECT_EQ(e["filesDone"], 0);
    EXPECT_EQ(e["totalBytes"], 1'500'000);
  }
}

// The bytes still to come are the plan less what partial files already hold; files that stay
// count nothing. A run that cannot fit stops before any request, with both figures.
TEST_F(Sync, FreeSpaceIsWeighedBeforeTheFirstByte) {
  const std::uint64_t all = 305'000;
  struct Case {
    const char* name;
    bool installed;                        // the client is there, Game.exe grows by 1000 bytes
    std::uint64_t partial;                 // bytes of a partial Data/a.MPQ lying there
    std::optional<std::uint64_t> free;     // nothing: the free space cannot be read
    std::uint64_t to_come;                 // 0: the run goes ahead
    bool sparse = false;                   // the partial file is all holes
  };
  // With 150,000 bytes of Data/a.MPQ kept, 305,000 - 150,000 = 155,000 are to come: 155,000 free
  // is enough, 154,999 is not. A changed Game.exe weighs its full new size of 6,000, not the 1,000
  // it grows by. Holes take up no room on disk, so the sparse partial file saves nothing and all
  // 305,000 bytes are still counted.
  const std::vector<Case> cases{
      {"fresh install, one byte short", false, 0, all - 1, all},
      {"fresh install, exact fit", false, 0, all, 0},
      {"partial file counts as there", false, 150'000, all - 150'000, 0},
      {"partial file, still short", false, 150'000, all - 150'001, all - 150'000},
      {"free space unknown", false, 0, std::nullopt, 0},
      {"only the changed file counts", true, 0, 6'000, 0},
      {"changed file, short", true, 0, 5'999, 6'000},
      {"a sparse partial counts only its blocks", false, 150'000, all - 150'000, all, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without client or record. Game.exe is served in its first form again, since
    // an earlier case may have put the grown one on the server.
    fs::remove_all(game());
    fs::remove(records());
    server.put("Game.exe", contents[2].second);
    std::vector<FileEntry> list = files;
    if (c.installed) {
      ASSERT_TRUE(sync());
      std::string grown = pattern(6'000, 3);
      server.put("Game.exe", grown);
      list[2] = entry_for("Game.exe", grown);
    }
    if (c.sparse && kWindows) continue;  // a file grown by its length is not sparse there
    if (c.partial) write_text(partial_path(at("Data/a.MPQ")), c.sparse ? "" : contents[0].second.substr(0, c.partial));
    // Lengthening an empty file gives it its size without writing any data, which makes it all
    // holes.
    if (c.sparse) fs::resize_file(partial_path(at("Data/a.MPQ")), c.partial);
    // Throws away the events of the preparing install, so that only those of the run below are
    // looked at.
    events();
    std::size_t requests = server.ranges("Data/a.MPQ").size() + server.ranges("Game.exe").size();
    std::vector<fs::path> asked;
    SyncContext ctx = sync_context();
    ctx.free_space = [&](const fs::path& folder) {
      // Notes each folder asked about; one question is expected, as all files land on the same
      // disk.
      asked.push_back(folder);
      return c.free;
    };
    auto r = sync_install(ctx, read_manifest(manifest_json(list, server.base_url())).value(), false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(fs::is_directory(asked[0])) << asked[0];  // the closest folder that exists
    auto list_events = events();
    if (c.to_come == 0) {
      ASSERT_TRUE(r) << r.error().log_line();
      // The size in the list tells whether this case used the grown Game.exe or the first one.
      EXPECT_EQ(read_text(at("Game.exe")), list[2].size == 6'000 ? pattern(6'000, 3) : contents[2].second);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().answer(), "disk");
    EXPECT_NE(r.error().detail.find(std::to_string(c.to_come) + " bytes to download"), std::string::npos) << r.error().detail;
    EXPECT_NE(r.error().detail.find(std::to_string(*c.free) + " bytes free"), std::string::npos) << r.error().detail;
    ASSERT_FALSE(list_events.empty());
    // totalBytes is what is still to come, not the size of the client, and filesTotal counts just
    // the files to be fetched: one when only Game.exe changed, otherwise three.
    EXPECT_EQ(list_events.back().dump(),
              Json({{"phase", "space"}, {"file", ""}, {"verdict", nullptr}, {"doneBytes", 0}, {"totalBytes", c.to_come},
                    {"filesDone", 0}, {"filesTotal", c.installed ? 1 : 3}, {"freeBytes", *c.free}})
                  .dump());
    // Counted before and after: the run was refused without a single request for these two files.
    EXPECT_EQ(server.ranges("Data/a.MPQ").size() + server.ranges("Game.exe").size(), requests);
    if (c.partial) {
      EXPECT_EQ(fs::file_size(partial_path(at("Data/a.MPQ"))), c.partial);  // kept for later
    }
  }
}

#ifndef _WIN32
// A real file system too small for the client: a tmpfs of 256 KiB mounted for the test.
class SmallDisk : public Sync {
 protected:
  void SetUp() override {
    fs::create_directories(mount_point);
    // Mounting needs rights that an ordinary user lacks, so a refusal skips the test instead of
    // failing it.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); the injected free space above covers the logic";
    }
    // Set only once the mount is there, because TearDown also runs after a skip and must not
    // unmount what was never mounted.
    mounted = true;
    settings::Settings s;
    // The command takes its install folder from the saved settings; this is how sync() ends up on
    // the small disk.
    s.install_dir = mount_point / "game";
    ASSERT_TRUE(settings::save_settings(user_folders(user.env), s));
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree at once, even if something on it is still in use.
    if (mounted) ::umount2(mount_point.c_str(), MNT_DETACH);
  }
  fs::path mount_point = user.root.path() / "small";
  bool mounted = false;
};

TEST_F(SmallDisk, ClientLargerThanTheDiskIsRefusedAtOnce) {
  server.put("Data/big.MPQ", pattern(400'000, 8));
  // 400,000 + 5,000 = 405,000 bytes against a disk of 256 * 1024 = 262,144.
  auto r = sync(false, {entry_for("Data/big.MPQ", pattern(400'000, 8)), files[2]});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "disk");
  auto space = events().back();
  EXPECT_EQ(space["phase"], "space");
  EXPECT_EQ(space["totalBytes"], 405'000);
  EXPECT_GT(space["freeBytes"].get<std::uint64_t>(), 0u);
  EXPECT_LE(space["freeBytes"].get<std::uint64_t>(), 256u * 1024);
  EXPECT_TRUE(server.ranges("Data/big.MPQ").empty());
  // The refusal comes before anything is created, the install folder included.
  EXPECT_FALSE(fs::exists(mount_point / "game"));

  // Data/b.MPQ and Game.exe need 105,000 bytes together.
  ASSERT_TRUE(sync(false, {files[1], files[2]}));  // what fits goes ahead
  EXPECT_EQ(read_text(mount_point / "game" / "Game.exe"), contents[2].second);
}

// A Data folder linked to another disk, as the player may keep it: each file weighs on the disk
// it lands on, both ways round.
TEST_F(SmallDisk, LinkedDataFolderIsWeighedOnItsOwnDisk) {
  std::string big = pattern(400'000, 8);
  server.put("Data/big.MPQ", big);
  auto manifest = read_manifest(manifest_json({entry_for("Data/big.MPQ", big), files[2]}, server.base_url())).value();
  auto large = user.root.path() / "large-game";
  fs::create_directories(large);
  fs::create_directories(mount_point / "data");
  // First way round: the client lies on the roomy disk and its Data folder on the small one.
  fs::create_directory_symlink(mount_point / "data", large / "Data");
  SyncContext ctx = sync_context();
  ctx.dir = large;
  auto r = sync_install(ctx, manifest, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "disk");
  // Only the 400,000 bytes of big.MPQ are weighed here; the 5,000 of Game.exe land on the other
  // disk. The message names the link inside the install folder, not its target.
  EXPECT_TRUE(r.error().detail.starts_with("not enough space in " + platform::path_text(large / "Data") + ": 400000 bytes"))
      << r.error().detail;
  EXPECT_TRUE(server.ranges("Data/big.MPQ").empty());

  auto roomy = user.root.path() / "roomy-data";
  fs::create_directories(roomy);
  fs::create_directories(mount_point / "game");
  // The other way round: the small disk takes just Game.exe, while the big file goes through the
  // link to the roomy one. Weighed together on the small disk, the same manifest would be refused.
  fs::create_directory_symlink(roomy, mount_point / "game" / "Data");
  ctx.dir = mount_point / "game";
  auto fits = sync_install(ctx, manifest, false);
  ASSERT_TRUE(fits) << fits.error().log_line();
  EXPECT_EQ(read_text(roomy / "big.MPQ"), big);
}

// When the disk fills up all the same (another program took the space), the write fails on
// the writing thread and the run stops with "disk", keeping what it wrote for a later resume.
TEST_F(SmallDisk, DiskFillingUpDuringTheDownloadIsDisk) {
  // 3 MiB, twelve times what the disk holds.
  std::string big = pattern(3 << 20, 8);
  server.put("Data/big.MPQ", big);
  SyncContext ctx = sync_context();
  ctx.dir = mount_point / "game";
  // Claims 2^40 free bytes so that the weighing lets the run through and the disk really fills up
  // while writing.
  ctx.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(1ull << 40); };
  auto r = sync_install(ctx, read_manifest(manifest_json({entry_for("Data/big.MPQ", big)}, server.base_url())).value(),
                        false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "disk");
  auto partial = partial_path(mount_point / "game" / "Data" / "big.MPQ");
  ASSERT_TRUE(fs::exists(partial));
  std::string kept = read_text(partial);
  EXPECT_LT(kept.size(), big.size());
  // What was kept has to be an exact beginning of the file, or a later resume would build on wrong
  // bytes.
  EXPECT_TRUE(kept == big.substr(0, kept.size()));
  // The final name must not appear for a download that never became whole.
  EXPECT_FALSE(fs::exists(mount_point / "game" / "Data" / "big.MPQ"));
}
#endif

}  // namespace
}  // namespace launcher::install
