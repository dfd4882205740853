// Look-ahead over HTTP/2: the next files are asked for while one is written, and the run still
// looks exactly like one that asks for one file after another (HTTP/1.1 here). The server is
// node's own HTTP/2 over TLS, with a test authority the run is told to trust.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "install/block_stream.hpp"
#include "install/records.hpp"
#include "install/sync.hpp"
#include "install_fixture.hpp"
#include "support/child.hpp"
#include "support/wait.hpp"
#include "test_authority.hpp"

extern char** environ;

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using namespace launcher::testing;

// What the server saw: the requests in the order they began, and the most at once.
struct ServerLog {
  std::vector<std::string> starts;
  std::vector<std::string> ranges;  // of each start, "-" for none
  int most_at_once = 0;
  int count(const std::string& file) const { return static_cast<int>(std::ranges::count(starts, file)); }
};

// tests/install/h2_server.mjs in a process of its own; it ends when its standard input closes.
class H2Server {
 public:
  H2Server(const TestAuthority& authority, const fs::path& root, fs::path log, bool http1,
           const std::vector<std::string>& faults)
      : log_(std::move(log)) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> words{NODE, H2_SERVER, "--root", root.string(), "--cert", authority.file("server.pem"),
                                   "--key", authority.file("server.key"), "--log", log_.string()};
    if (http1) words.push_back("--http1");
    for (const auto& fault : faults) words.insert(words.end(), {"--fault", fault});
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, in[0], 0);
    posix_spawn_file_actions_adddup2(&io, out[1], 1);
    bool started = posix_spawn(&pid_, NODE, &io, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&io);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    std::string line;
    for (char c = 0; started && read(out[0], &c, 1) == 1 && c != '\n';) line += c;
    close(out[0]);
    if (line.starts_with("port ")) port_ = line.substr(5);
  }
  ~H2Server() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  H2Server(const H2Server&) = delete;
  H2Server& operator=(const H2Server&) = delete;

  bool ready() const { return !port_.empty(); }
  std::string base_url() const { return "https://127.0.0.1:" + port_ + "/"; }
  ServerLog log() const {
    ServerLog out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string kind, file, range;
      int active = 0;
      words >> kind >> file >> active >> range;
      if (kind != "start") continue;
      out.starts.push_back(file);
      out.ranges.push_back(range);
      out.most_at_once = std::max(out.most_at_once, active);
    }
    return out;
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int input_ = -1;
  std::string port_;
};

// Creations and arrivals by rename in one folder, as "+name" and ">name", in the order made.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~FolderWatch() { close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  // What happened so far: the system queued each event as the call that caused it returned.
  std::vector<std::string> events() {
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len > 0) seen_.push_back(((event->mask & IN_CREATE) ? "+" : ">") + std::string(event->name));
        at += sizeof(inotify_event) + event->len;
      }
    }
    return seen_;
  }

 private:
  int fd_;
  std::vector<std::string> seen_;
};

class LookAhead : public ::testing::Test, public InstallFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(authority.made) << "openssl could not make the test authority"; }

  // Files Data/f000.bin … of 1–40 KiB on the server's side, and `big` of `big_size` bytes after
  // the file at `big_at`.
  void publish(int count, int big_at = -1, std::size_t big_size = 0) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Data/f%03d.bin", i);
      add(name, pattern(1000 + (i * 7919) % 40'000, i + 1));
      if (i == big_at) add("Data/big.bin", pattern(big_size, 99));
    }
  }
  void add(const std::string& path, std::string content) {
    fs::create_directories((served.path() / path).parent_path());
    write_text(served.path() / path, content);
    files.push_back(entry_for(path, content));
    contents[path] = std::move(content);
  }

  struct Trace {
    Result<void> result;
    std::vector<std::string> folder;  // "+f000.bin.part", ">f000.bin", …
    std::vector<Json> events;
    std::map<std::string, std::pair<std::string, std::uint64_t>> records;  // digest and size
    ServerLog server;
    std::uint64_t metered = 0;  // bytes the speed cap took in
  };

  // One run into an empty install folder, under a speed cap of `cap` MiB/s. `during` runs
  // beside it, with the run's cancel flag.
  Trace sync(bool http1, const std::vector<std::string>& faults = {},
             std::function<void(std::atomic<bool>&)> during = {}, std::uint32_t cap = 0) {
    std::error_code ec;
    fs::remove_all(game(), ec);
    fs::remove(records(), ec);
    fs::remove(served / "log.txt", ec);
    fs::create_directories(game() / "Data");
    Trace trace;
    H2Server server(authority, served.path(), served / "log.txt", http1, faults);
    EXPECT_TRUE(server.ready());
    FolderWatch watch(game() / "Data");
    auto manifest = read_manifest(manifest_json(files, server.base_url(), "Data/f000.bin")).value();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    SyncContext ctx = sync_context(cancel);
    ctx.transfer.ca_file = authority.file("ca.pem");
    ctx.transfer.stall_limit = std::chrono::seconds(2);
    ctx.progress = [&trace](const Json& payload) { trace.events.push_back(payload); };
    ctx.bandwidth_mib_per_s = cap;
    ctx.metered = [&trace](std::uint64_t bytes) { trace.metered += bytes; };
    std::jthread beside;
    if (during) beside = std::jthread([&] { during(*cancel); });
    trace.result = sync_install(ctx, manifest, false);
    if (beside.joinable()) beside.join();
    trace.folder = watch.events();
    for (const auto& [path, row] : load_records(records())) trace.records[path] = {row.sha256, row.size};
    trace.server = server.log();
    return trace;
  }

  // Every file of the plan up to `end` installed as published, through its own partial file,
  // one at a time and in plan order.
  void expect_installed_in_order(const Trace& trace, std::size_t end) {
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < end; ++i) {
      std::string name = fs::path(files[i].path).filename().string();
      expected.insert(expected.end(), {"+" + name + ".part", ">" + name});
      EXPECT_EQ(read_text(at(files[i].path)), contents[files[i].path]) << files[i].path;
    }
    EXPECT_EQ(std::vector(trace.folder.begin(), trace.folder.begin() + std::min(trace.folder.size(), expected.size())),
              expected);
  }

  // The headless runner's game_sync of the published files from `server`, in a process of its
  // own behind `wrapper` (a program and its arguments), its output in out.jsonl.
  std::unique_ptr<Child> start_runner(const H2Server& server, std::vector<std::string> wrapper = {}) {
    Json args{{"manifest", manifest_json(files, server.base_url(), files[0].path)}, {"verify", false}};
    write_text(user.root / "args.json", args.dump());
    // A sanitizer's quarantine would keep every freed body: memory is given back as in a release.
    std::map<std::string, std::string> vars{{"DUSKHOLLOW_TEST_CA_FILE", authority.file("ca.pem")},
                                            {"ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}};
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) vars[var] = *user.env.get(var);
    wrapper.insert(wrapper.end(), {DUSKHOLLOWCTL, "invoke", "game_sync", "-"});
    std::string program = wrapper.front();
    wrapper.erase(wrapper.begin());
    return std::make_unique<Child>(program, wrapper, vars, user.root / "args.json", user.root / "out.jsonl");
  }

  TestAuthority authority;
  TempDir served;
  std::vector<FileEntry> files;
  std::map<std::string, std::string> contents;
};

// The download events with what makes them depend on timing left out: which of them the 100 ms
// spacing lets through.
std::vector<Json> steady_events(const std::vector<Json>& events) {
  std::vector<Json> out;
  for (const auto& e : events) {
    if (e.at("phase") != "download") out.push_back(e);
  }
  return out;
}

TEST_F(LookAhead, EventsFolderAndRecordAreThoseOfARunOneFileAfterAnother) {
  publish(40);
  Trace one_by_one = sync(true);
  Trace ahead = sync(false);
  ASSERT_TRUE(one_by_one.result) << one_by_one.result.error().log_line();
  ASSERT_TRUE(ahead.result) << ahead.result.error().log_line();
  // HTTP/1.1 asks one at a time; over HTTP/2 the next files were asked for while one was written.
  EXPECT_EQ(one_by_one.server.most_at_once, 1);
  EXPECT_GT(ahead.server.most_at_once, 8);
  EXPECT_LE(ahead.server.most_at_once, 33);
  EXPECT_EQ(ahead.server.starts.size(), files.size());
  expect_installed_in_order(ahead, files.size());
  EXPECT_EQ(ahead.folder, one_by_one.folder);
  EXPECT_EQ(ahead.records, one_by_one.records);
  EXPECT_EQ(ahead.records.size(), files.size());
  EXPECT_EQ(steady_events(ahead.events), steady_events(one_by_one.events));
  // Each download event names the file being written and counts only the files before it.
  for (const auto* trace : {&ahead, &one_by_one}) {
    std::uint64_t last = 0;
    for (const auto& e : trace->events) {
      if (e.at("phase") != "download") continue;
      auto index = e.at("filesDone").get<std::uint64_t>();
      ASSERT_LT(index, files.size());
      EXPECT_EQ(e.at("file"), files[index].path);
      EXPECT_GE(e.at("doneBytes").get<std::uint64_t>(), last);
      last = e.at("doneBytes").get<std::uint64_t>();
    }
  }
}

TEST_F(LookAhead, AResponseAskedForAheadThatFailsStallsOrIsCutIsAskedForAgainInItsTurn) {
  publish(30);
  for (const char* mode : {"fail", "stall", "cut"}) {
    SCOPED_TRACE(mode);
    Trace trace = sync(false, {"Data/f005.bin=" + std::string(mode), "Data/f020.bin=" + std::string(mode)});
    ASSERT_TRUE(trace.result) << trace.result.error().log_line();
    EXPECT_GT(trace.server.most_at_once, 8);
    EXPECT_EQ(trace.server.count("Data/f005.bin"), 2);
    EXPECT_EQ(trace.server.count("Data/f020.bin"), 2);
    expect_installed_in_order(trace, files.size());
    EXPECT_EQ(trace.records.size(), files.size());
  }
}

TEST_F(LookAhead, TheErrorOfARunIsThatOfTheFileInItsTurn) {
  publish(30);
  fs::remove(served / "Data/f007.bin");
  Trace trace = sync(false);
  ASSERT_FALSE(trace.result);
  EXPECT_EQ(trace.result.error().answer(), "http");
  EXPECT_NE(trace.result.error().log_line().find("Data/f007.bin: the server answered 404"), std::string::npos)
      << trace.result.error().log_line();
  EXPECT_EQ(trace.server.count("Data/f007.bin"), 2);  // ahead, then in its turn
  expect_installed_in_order(trace, 7);
  for (std::size_t i = 7; i < files.size(); ++i) EXPECT_FALSE(fs::exists(at(files[i].path))) << files[i].path;
}

TEST_F(LookAhead, CancelLeavesThePartialOfTheFileInItsTurnAndNothingOfTheFilesHeld) {
  publish(40);
  const std::string stalled = "Data/f010.bin";
  Trace trace = sync(false, {stalled + "=stall"}, [&](std::atomic<bool>& cancel) {
    // The stalled file is in its turn once its partial file is there.
    EXPECT_TRUE(wait_until([&] { return fs::exists(partial_path(at(stalled))); }));
    cancel = true;
  });
  ASSERT_FALSE(trace.result);
  EXPECT_EQ(trace.result.error().answer(), "cancelled");
  // Later files had been asked for and were held in memory.
  EXPECT_GT(trace.server.count("Data/f030.bin"), 0);
  expect_installed_in_order(trace, 10);
  // The half that came of the file in its turn stays for the next run to resume.
  EXPECT_EQ(read_text(partial_path(at(stalled))), contents[stalled].substr(0, contents[stalled].size() / 2));
  std::vector<std::string> left;
  for (const auto& item : fs::recursive_directory_iterator(game())) {
    if (item.is_regular_file()) left.push_back(fs::relative(item.path(), game()).generic_string());
  }
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 10; ++i) expected.push_back(files[i].path);
  expected.push_back(stalled + ".part");
  std::ranges::sort(left);
  EXPECT_EQ(left, expected);
}

// The cap takes in every byte that came once: as it is written, or as it arrives ahead of its
// turn and not again when it is written from memory.
TEST_F(LookAhead, TheSpeedCapCountsEachByteReceivedOnce) {
  publish(40);
  std::uint64_t total = 0;
  for (const auto& entry : files) total += entry.size;
  for (bool http1 : {true, false}) {
    SCOPED_TRACE(http1 ? "HTTP/1.1" : "HTTP/2");
    Trace trace = sync(http1, {}, {}, settings::kMaxBandwidthMibPerS);
    ASSERT_TRUE(trace.result) << trace.result.error().log_line();
    EXPECT_EQ(trace.server.most_at_once > 8, !http1);
    EXPECT_EQ(trace.metered, total);
  }
}

// The headless runner killed outright while its file in turn is written from bytes that came
// ahead and the files after it are asked for: the next run ends with every file as published
// and a record that holds each of them as it is on disk.
TEST_F(LookAhead, KillMidRunThenTheNextRunEndsExact) {
  // Half of the large file comes, ahead of its turn, and then nothing: in its turn a first block
  // of it reaches its partial file, and the run waits on the rest.
  publish(300, 150, 3 << 20);
  const std::string stalled = "Data/big.bin";
  H2Server server(authority, served.path(), served / "log.txt", false, {stalled + "=stall"});
  ASSERT_TRUE(server.ready());
  auto killed = start_runner(server);
  ASSERT_TRUE(wait_until([&] {
    std::error_code ec;
    return fs::file_size(partial_path(at(stalled)), ec) == BlockStream::kBlock &&
           server.log().count("Data/f180.bin") > 0;
  })) << "the first block of " << stalled << " did not reach its partial file";
  killed->kill_hard();
  EXPECT_EQ(killed->wait(), -1);
  const std::string kept = read_text(partial_path(at(stalled)));
  EXPECT_EQ(kept, contents[stalled].substr(0, kept.size()));

  // The next run asks once for each file not installed yet, the stalled one from the end of its
  // partial file; the files on disk are checked, not fetched again.
  const std::size_t before = server.log().starts.size();
  auto next = start_runner(server);
  EXPECT_EQ(next->wait(), 0) << read_text(user.root / "out.jsonl");
  auto log = server.log();
  std::vector<std::string> asked, expected{stalled + " bytes=" + std::to_string(kept.size()) + "-"};
  for (std::size_t i = before; i < log.starts.size(); ++i) asked.push_back(log.starts[i] + " " + log.ranges[i]);
  for (auto it = std::ranges::find(files, stalled, &FileEntry::path) + 1; it != files.end(); ++it) {
    expected.push_back(it->path + " -");
  }
  std::ranges::sort(asked);
  std::ranges::sort(expected);
  EXPECT_EQ(asked, expected);
  RecordMap records = load_records(this->records());
  EXPECT_EQ(records.size(), files.size());
  for (const auto& entry : files) {
    EXPECT_EQ(read_text(at(entry.path)), contents[entry.path]) << entry.path;
    EXPECT_EQ(records[entry.path], record_from_file(at(entry.path), entry.sha256)) << entry.path;
  }
  std::vector<std::string> left;
  for (const auto& item : fs::recursive_directory_iterator(game())) left.push_back(item.path().filename().string());
  EXPECT_EQ(left.size(), files.size() + 1) << "a partial or set-aside file remains";
}

// The headless runner with 2,000 files in flight and one too large for the look-ahead: what
// it holds at most stays within the look-ahead's 16 MiB (and some slack) of a run that asks
// one at a time.
TEST_F(LookAhead, MemoryStaysWithinTheBudgetWith2000Files) {
  // Near the start, forty files that the byte budget holds to sixteen at a time.
  for (int i = 0; i < 2000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Data/m%04d.bin", i);
    add(name, pattern(i > 0 && i <= 40 ? 1000 * 1024 : 32 * 1024 + i % 97, i + 1));
    if (i == 1000) add("Data/big.bin", pattern(24 << 20, 7));
  }
  auto peak = [&](bool http1) {
    std::error_code ec;
    fs::remove_all(game(), ec);
    fs::remove(records(), ec);
    fs::remove(served / "log.txt", ec);
    H2Server server(authority, served.path(), served / "log.txt", http1, {});
    EXPECT_TRUE(server.ready());
    // GNU time measures it: a child of this process would count this process's pages until exec.
    fs::path rss = user.root / "rss.txt";
    auto child = start_runner(server, {"/usr/bin/time", "-f", "%M", "-o", rss.string()});
    EXPECT_EQ(child->wait(), 0) << read_text(user.root / "out.jsonl").substr(0, 2000);
    EXPECT_EQ(read_text(at("Data/big.bin")), contents["Data/big.bin"]);
    auto log = server.log();
    // Each file asked for, and at most once more: on a loaded machine a response asked for ahead
    // may be lost with its stream and asked for again in its turn. Memory is what this measures.
    EXPECT_GE(log.starts.size(), files.size());
    for (const auto& f : files) EXPECT_LE(log.count(f.path), 2) << f.path;
    if (!http1) {
      EXPECT_LE(log.most_at_once, 33);
    }
    return std::pair{std::stol(read_text(rss)), log.most_at_once};
  };
  auto [one_by_one, one] = peak(true);
  auto [ahead, most] = peak(false);
  EXPECT_EQ(one, 1);
  EXPECT_GT(most, 8);
  EXPECT_LE(ahead, one_by_one + 16 * 1024 + 8 * 1024) << "peak KiB, ahead " << ahead << ", one by one " << one_by_one;
  std::printf("peak resident KiB of the runner: %ld asking ahead, %ld one by one\n", ahead, one_by_one);
}

}  // namespace
}  // namespace launcher::install
