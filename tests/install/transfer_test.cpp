/*
 * Runs fetch_file against a local server that can be told to misbehave, and checks what is left on
 * disk afterwards: the destination, the partial file beside it, the Range headers sent and the
 * error code. The Transfer fixture holds the folder, server, limiter and cancel flag, so several
 * fetches in one test act like successive runs over the same state. The usual order is to put a
 * file with a behaviour, prepare the disk, fetch, then look at both sides. Two smaller groups test
 * opening files for writing and the rate limiter without a server.
 */
#include "install/transfer.hpp"

#include <gtest/gtest.h>

#include "support/system.hpp"
#include <sys/stat.h>

#include <thread>

#include "build_config.hpp"
#include "file_server.hpp"
#include "read_only.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "transfer_support.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

class Transfer : public ::testing::Test {
 protected:
  // Each call builds its own HTTP client, so a second fetch resumes only from what lies on disk.
  // The progress list, the server's record and the cancel flag carry over between calls; tests
  // that judge progress after an earlier fetch clear it first.
  Result<void> fetch(const FileEntry& entry, TransferOptions options = {}) {
    auto http = HttpClient::create(options, cancel).value();
    FetchContext ctx{*http, limiter, *cancel, [this](std::uint64_t p) {
      progress.push_back(p);
      // The cancelling thread watches this atomic counter because the vector beside it has no lock
      // and must be left to the test's own code.
      ++progress_reports;
    }};
    return fetch_file(ctx, dir.path(), server.base_url(), entry);
  }
  // Cancels once the transfer has reported bytes, however slowly the machine runs.
  void cancel_once_receiving() {
    // fetch blocks the test's thread, so the cancel has to come from another one, started before
    // the fetch.
    canceller = std::jthread([this] {
      wait_until([this] { return progress_reports.load() > 0; });
      cancel->store(true);
    });
  }
  fs::path at(const std::string& rel) const { return dir.path() / rel; }

  TempDir dir;
  FileServer server;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  // Zero turns the limit off; a test that wants one assigns a new limiter before it fetches.
  RateLimiter limiter{0};
  std::vector<std::uint64_t> progress;
  std::atomic<int> progress_reports{0};
  // Declared after the flag and the counter its thread uses. Members are destroyed in reverse
  // order, so the jthread joins while both still exist.
  std::jthread canceller;
  // Several hashing blocks, so a resumed prefix and the rest both cross block edges.
  const std::string content = pattern(3 * kHashBlock + 12'345);
  // Ends inside the second hashing block and off any block edge, so a resume has to hash one full
  // block and a piece of the next before new bytes arrive.
  static constexpr std::size_t kHalf = kHashBlock + kHashBlock / 2 + 7;
};

// Each row: how the server behaves, what partial file lies beside the destination before,
// and what the requests and the outcome must be.
struct Case {
  const char* name;
  Serve serve;
  std::string partial;  // "" none, "half", "whole", "longer", "stale"
  // The Range header of each expected request, in order. An empty string is a request without
  // Range, and an empty list means no request at all.
  std::vector<std::string> ranges;
  std::string code;  // "" success
};

TEST_F(Transfer, EveryServerAnswerEndsInTheVerifiedFileOrAnErrorThatKeepsTheOldOne) {
  const std::string half = "bytes=" + std::to_string(kHalf) + "-";
  // A resume that fails its check or is refused gets one more request, from zero. The stale row,
  // for example, asks from kHalf, ends with the wrong hash, then asks again without Range. Content
  // that is wrong from zero is also tried twice at most, so "wrong always" stops after two
  // requests with "corrupt".
  const std::vector<Case> cases{
      {"fresh download", Serve::Normal, "", {""}, ""},
      {"resume with 206", Serve::Normal, "half", {half}, ""},
      {"server ignores Range", Serve::IgnoreRange, "half", {half}, ""},
      {"complete partial, no request", Serve::Normal, "whole", {}, ""},
      {"partial longer than the file", Serve::Normal, "longer", {""}, ""},
      {"stale partial, then whole file", Serve::Normal, "stale", {half, ""}, ""},
      {"wrong once", Serve::WrongOnce, "", {"", ""}, ""},
      {"wrong always", Serve::WrongAlways, "", {"", ""}, "corrupt"},
      {"not found", Serve::NotFound, "", {""}, "http"},
      {"416 to the resume: from zero once", Serve::RefuseRange, "half", {half, ""}, ""},
      {"416 to everything", Serve::Unsatisfiable, "half", {half, ""}, "http"},
      {"206 from elsewhere than asked: from zero", Serve::WrongStart, "half", {half, ""}, ""},
      {"redirect followed", Serve::Redirect, "", {""}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A path of its own for each row keeps recorded ranges and leftover partials from mixing.
    std::string rel = "Data/f" + std::to_string(n++) + ".MPQ";
    server.put(rel, content, c.serve);
    write_text(at(rel), "old content");
    fs::path partial = partial_path(at(rel));
    if (c.partial == "half") write_text(partial, content.substr(0, kHalf));
    if (c.partial == "whole") write_text(partial, content);
    if (c.partial == "longer") write_text(partial, content + "x");
    // Another seed gives other bytes at the same length as "half", so the size cannot reveal the
    // fault and only the hash of the finished file can.
    if (c.partial == "stale") write_text(partial, pattern(kHalf, 9));

    auto r = fetch(entry_for(rel, content));
    EXPECT_EQ(server.ranges(rel), c.ranges);
    if (c.code.empty()) {
      ASSERT_TRUE(r) << r.error().log_line();
      EXPECT_EQ(read_text(at(rel)), content);
      EXPECT_FALSE(fs::exists(partial));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().answer(), c.code);
      EXPECT_EQ(read_text(at(rel)), "old content");  // only a verified copy replaces it
    }
  }
  EXPECT_EQ(server.user_agent(), std::string("launcher/") + build::kVersion);
}

// Nothing past the file's size reaches the disk, the file fails at once, and progress stays
// within the file.
TEST_F(Transfer, ServerSendingMoreThanTheFileIsCorruptAtOnce) {
  const std::string small = "twelve bytes";
  struct Row {
    const char* name;
    Serve serve;
    bool half;  // a partial file lies there, so the request carries a Range
  };
  const std::vector<Row> rows{
      {"declared length past the size", Serve::Oversize, false},
      {"no length, more bytes than the size", Serve::OversizeChunked, false},
      {"10 GB declared", Serve::HugeLength, false},
      {"206 range past the size", Serve::OversizeRange, true},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string rel = "o" + std::to_string(n++);
    server.put(rel, small, row.serve);
    write_text(at(rel), "old content");
    fs::path partial = partial_path(at(rel));
    // Six of the twelve bytes, so the request asks for the rest and the server's answer can
    // overrun the end of the file.
    if (row.half) write_text(partial, small.substr(0, 6));
    // The list grows across fetches, so without this a row would be judged on the reports of
    // earlier rows too.
    progress.clear();
    auto r = fetch(entry_for(rel, small));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().answer(), "corrupt");
    // One request only: unlike content with a wrong hash, too many bytes do not earn a second try.
    EXPECT_EQ(server.ranges(rel).size(), 1u);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(read_text(at(rel)), "old content");
    for (auto p : progress) EXPECT_LE(p, small.size());
  }
}

TEST_F(Transfer, DripFeedEndsWithNetworkAndTheNextRunResumes) {
  const std::string slow = pattern(400);
  server.put("d", slow, Serve::Drip);
  TransferOptions options;
  options.stall_limit = std::chrono::seconds(1);
  auto r = fetch(entry_for("d", slow), options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "network");
  auto kept = read_text(partial_path(at("d")));
  // How much arrives before the limit depends on timing, so the test asks only for a true prefix
  // shorter than the 400 bytes.
  ASSERT_LT(kept.size(), slow.size());
  EXPECT_EQ(kept, slow.substr(0, kept.size()));

  server.put("d", slow, Serve::Normal);
  ASSERT_TRUE(fetch(entry_for("d", slow)));
  EXPECT_EQ(read_text(at("d")), slow);
  // If nothing was kept there is no offset to resume from, so a Range is expected only for a
  // partial that holds bytes.
  if (!kept.empty()) {
    EXPECT_EQ(server.ranges("d").back(), "bytes=" + std::to_string(kept.size()) + "-");
  }
}

// A link planted as the partial file is removed, never resumed from nor written through.
TEST_F(Transfer, LinkInPlaceOfThePartialIsNotFollowed) {
  TempDir outside;
  write_text(outside / "partial", "outside");
  server.put("Data/a.MPQ", content);
  fs::create_directories(at("Data"));
  MAKE_LINK_OR_SKIP(outside / "partial", partial_path(at("Data/a.MPQ")));
  auto r = fetch(entry_for("Data/a.MPQ", content));
  ASSERT_TRUE(r) << r.error().log_line();
  EXPECT_FALSE(fs::is_symlink(at("Data/a.MPQ")));
  EXPECT_EQ(read_text(at("Data/a.MPQ")), content);
  // One request without Range shows that the seven bytes behind the link were not counted as a
  // partial.
  EXPECT_EQ(server.ranges("Data/a.MPQ"), std::vector<std::string>{""});
  EXPECT_EQ(read_text(outside / "partial"), "outside");
}

TEST_F(Transfer, HttpErrorCarriesPathAndStatus) {
  server.put("x", content, Serve::NotFound);
  auto r = fetch(entry_for("x", content));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail, "x: the server answered 404");
}

TEST_F(Transfer, DroppedConnectionKeepsPartialAndNextRunResumes) {
  server.put("Data/big.MPQ", content, Serve::DropHalfway);
  auto r = fetch(entry_for("Data/big.MPQ", content));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "network");
  fs::path partial = partial_path(at("Data/big.MPQ"));
  const std::size_t half = content.size() / 2;
  ASSERT_EQ(read_text(partial), content.substr(0, half));
  EXPECT_FALSE(fs::exists(at("Data/big.MPQ")));

  // Putting the same path again changes the behaviour but keeps the recorded ranges, so the check
  // below lists the requests of both runs.
  server.put("Data/big.MPQ", content, Serve::Normal);
  progress.clear();
  ASSERT_TRUE(fetch(entry_for("Data/big.MPQ", content)));
  EXPECT_EQ(server.ranges("Data/big.MPQ"), (std::vector<std::string>{"", "bytes=" + std::to_string(half) + "-"}));
  EXPECT_EQ(read_text(at("Data/big.MPQ")), content);
  ASSERT_FALSE(progress.empty());
  EXPECT_GT(progress.front(), half);  // positions count the resumed part
  EXPECT_EQ(progress.back(), content.size());
}

TEST_F(Transfer, CancelEndsAStalledTransferAndKeepsThePartial) {
  server.put("s", content, Serve::Stall);
  cancel_once_receiving();
  auto r = fetch(entry_for("s", content));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "cancelled");
  // The stalling server sends 16 bytes and then goes quiet; those bytes must survive the cancel.
  EXPECT_EQ(read_text(partial_path(at("s"))), content.substr(0, 16));
}

TEST_F(Transfer, SilentConnectionEndsWithNetwork) {
  server.put("s", content, Serve::Stall);
  TransferOptions options;
  // Nobody cancels here, so the stall limit alone has to end the transfer; one second keeps the
  // test short.
  options.stall_limit = std::chrono::seconds(1);
  auto r = fetch(entry_for("s", content), options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "network");
}

TEST_F(Transfer, CancelWakesTheLimiter) {
  std::string big = pattern(4 << 20);
  server.put("big", big);
  // One unit is 1,048,576 bytes a second, so the 4 MiB file would need about four seconds and the
  // cancel lands while the transfer is being held back.
  limiter = RateLimiter(1);
  cancel_once_receiving();
  auto r = fetch(entry_for("big", big));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "cancelled");
  auto kept = read_text(partial_path(at("big")));
  EXPECT_GT(kept.size(), 0u);
  EXPECT_EQ(kept, big.substr(0, kept.size()));
}

TEST_F(Transfer, OwnUrlIsUsedExactlyAndPathsAreEncoded) {
  server.put("cdn/any name", content);
  FileEntry e = entry_for("Data/a.MPQ", content);
  // The address is already encoded. Encoding it again would turn %20 into %2520 and ask for
  // another file.
  e.url = server.base_url() + "cdn/any%20name";
  ASSERT_TRUE(fetch(e));
  EXPECT_EQ(server.ranges("cdn/any name").size(), 1u);

  server.put("Data/My File+.MPQ", content);
  ASSERT_TRUE(fetch(entry_for("Data/My File+.MPQ", content)));
  EXPECT_EQ(read_text(at("Data/My File+.MPQ")), content);
}

TEST_F(Transfer, AnEmptyFileIsWrittenAsAnEmptyFile) {
  server.put("empty", "");
  ASSERT_TRUE(fetch(entry_for("empty", "")));
  EXPECT_TRUE(fs::is_regular_file(at("empty")));
  EXPECT_EQ(fs::file_size(at("empty")), 0u);
}

TEST_F(Transfer, UnsafePathTouchesNothing) {
  server.put("x", content);
  // A step to the parent, an absolute path, a backslash and an empty path are each refused before
  // a request is sent or a folder made, which the two checks after the loop confirm.
  for (auto path : {"../x", "/x", "Data\\x", ""}) {
    auto r = fetch(entry_for(path, content));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().answer(), "unsafe");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(server.ranges("x").empty());
}

TEST_F(Transfer, FolderInThePlaceOfTheFileLeavesVerifiedContentWaiting) {
  server.put("Data/a.MPQ", content);
  // Makes a.MPQ a folder with something in it, so the download can finish and verify but cannot be
  // moved into place.
  write_text(at("Data/a.MPQ/inside"), "x");
  auto r = fetch(entry_for("Data/a.MPQ", content));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "disk");
  EXPECT_EQ(read_text(partial_path(at("Data/a.MPQ"))), content);

  fs::remove_all(at("Data/a.MPQ"));
  ASSERT_TRUE(fetch(entry_for("Data/a.MPQ", content)));
  EXPECT_EQ(server.ranges("Data/a.MPQ").size(), 1u);  // installed without a second download
  EXPECT_EQ(read_text(at("Data/a.MPQ")), content);
}

TEST_F(Transfer, UnwritableFolderIsDisk) {
  server.put("Data/a.MPQ", content);
  // A plain file named Data stops the folder from being created; it has to go before the second
  // half can make a real one.
  write_text(at("Data"), "a file where the folder should be");
  auto blocked = fetch(entry_for("Data/a.MPQ", content));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().answer(), "disk");
  fs::remove(at("Data"));

  fs::create_directories(at("Data"));
  // Declared outside the block so that the result is checked after the read-only guard has ended.
  Result<void> r;
  {
    ReadOnlyFolder locked(at("Data"));
    if (!locked.effective()) GTEST_SKIP() << "no way to make a folder read-only here";
    r = fetch(entry_for("Data/a.MPQ", content));
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().answer(), "disk");
  EXPECT_FALSE(fs::exists(at("Data/a.MPQ")));
}

// A file opened for writing: one that holds bytes is emptied; a new or empty one is not
// touched, so an empty one keeps its times (a truncate would set them, and make ext4 write the
// file out at its close).
TEST(OwnFile, WritingEmptiesOnlyAFileThatHoldsBytes) {
  TempDir dir;
  // The last case is longer than the three bytes written, so a file that was not emptied would
  // show its old tail.
  for (std::optional<std::string> before : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>("old bytes, more than the new")}) {
    SCOPED_TRACE(before ? "\"" + *before + "\"" : "no file");
    fs::path file = dir / "written";
    fs::remove(file);
    if (before) write_text(file, *before);
    {
      // The inner block closes the file before it is read back, since fwrite may still hold the
      // bytes in its buffer.
      auto opened = platform::open_own_file(file, "wb");
      ASSERT_TRUE(opened);
      ASSERT_EQ(std::fwrite("new", 1, 3, opened.get()), 3u);
    }
    EXPECT_EQ(read_text(file), "new");
  }
  write_text(dir / "empty", "");
  // A year back, so that a truncate, which stamps the current time, could not be mistaken for an
  // untouched file.
  fs::last_write_time(dir / "empty", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  const auto past = fs::last_write_time(dir / "empty");  // as the file system keeps it
  EXPECT_TRUE(platform::open_own_file(dir / "empty", "wb"));
  EXPECT_EQ(fs::last_write_time(dir / "empty"), past);

  // Whatever is not a regular file is refused, as before.
  fs::create_directories(dir / "folder");
  EXPECT_FALSE(platform::open_own_file(dir / "folder", "wb"));
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(platform::open_own_file(dir / "fifo", "wb"));  // and does not wait for a reader
  MAKE_LINK_OR_SKIP(dir / "written", dir / "link");
  EXPECT_FALSE(platform::open_own_file(dir / "link", "wb"));
  // Read errno right after the refused open, before another call can change it.
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(read_text(dir / "written"), "new");
#endif
}

TEST(RateLimiterUnit, DisabledNeverWaitsAndCountsNothing) {
  std::atomic<bool> cancel = false;
  RateLimiter off(0);
  EXPECT_FALSE(off.enabled);
  // apply returns true when the transfer may go on and false when it was cancelled.
  EXPECT_TRUE(off.apply(1 << 30, cancel));
  EXPECT_EQ(off.sent, 0u);
  RateLimiter on(2);
  EXPECT_EQ(on.bytes_per_second, 2u * 1'048'576);
  cancel = true;
  // At 2 MiB a second, 1 GiB would take 512 seconds, so only the flag set beforehand lets this
  // return soon.
  EXPECT_FALSE(on.apply(1 << 30, cancel));  // far over the cap: waits, sees the cancel
}

}  // namespace
}  // namespace launcher::install
