/*
 * Runs the updater against an HTTP server on loopback and checks what is left on disk afterwards.
 * The Updater fixture makes a program in a temporary folder, publish signs a file and puts it and
 * its feed on the server, and install goes through check_for_update and then install_update while
 * recording the events. Most failures are recognised by a part of their message, followed by a
 * check that the old program is still alone in its folder. The later tests cover left-over partial
 * files, key names, build facts and programs that belong to the package manager.
 */
#include "update/updater.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <thread>

#include "install/read_only.hpp"
#include "signing.hpp"
#include "update/minisign.hpp"
#include "support/wait.hpp"

namespace launcher::update {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spill;

// How the test server answers one path.
struct Route {
  int status = 200;
  std::string body;
  // Whole announces the length, Chunked sends the body without one, and DropHalfway announces the
  // full length but closes the connection after half of it.
  enum class Send { Whole, Chunked, DropHalfway } send = Send::Whole;
  std::string location = {};  // a redirect's target
};

// The smallest file the updater takes for a Linux program: an x86-64 ELF header, then `rest`.
std::string elf_program(const std::string& rest) {
  std::string header(64, '\0');
  // The literal is split because E is a hexadecimal digit: joined, the escape would run on into
  // it. The bytes after ELF mean 64-bit, little-endian and the current format version.
  header.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
  header[16] = 2;     // ET_EXEC
  header[18] = 0x3e;  // EM_X86_64
  header[20] = 1;     // EV_CURRENT
  return header + rest;
}

// A feed and file server on loopback.
class UpdateServer {
 public:
  // One handler answers every GET from routes_, so a test changes an answer by calling put, even
  // between two requests.
  UpdateServer() {
    // A connection ends after one reply, so stopping the server does not have to wait for idle
    // ones.
    server_.set_keep_alive_max_count(1);
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's threads while the test changes routes_ and reads accept_
      // on its own, so both maps are used only under this lock.
      std::lock_guard lock(mutex_);
      accept_[req.path] = req.get_header_value("Accept");
      auto it = routes_.find(req.path);
      if (it == routes_.end()) {
        res.status = 404;
        return;
      }
      Route route = it->second;
      res.status = route.status;
      if (!route.location.empty()) res.set_header("Location", route.location);
      // The content providers run after this handler has returned, when route is gone. They share
      // ownership of the body through the pointer they capture.
      auto body = std::make_shared<std::string>(route.body);
      switch (route.send) {
        case Route::Send::Whole:
          // An empty body sets no content, which suits the 204 and redirect answers.
          if (!body->empty()) res.set_content(*body, "application/octet-stream");
          break;
        case Route::Send::Chunked:
          res.set_chunked_content_provider("application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
              sink.done();
              return true;
            }
            // At most 4096 bytes go out per call. The library calls again with the offset moved
            // on, until the branch above ends the body.
            return sink.write(body->data() + offset, std::min<std::size_t>(4096, body->size() - offset));
          });
          break;
        case Route::Send::DropHalfway:
          // The full size is promised, so the client can tell that the transfer broke off. The
          // first call writes the first half, and the next one finds the offset there and returns
          // false.
          res.set_content_provider(body->size(), "application/octet-stream",
                                   [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset >= body->size() / 2) return false;  // hang up
                                     return sink.write(body->data() + offset, body->size() / 2 - offset);
                                   });
          break;
      }
    });
    // The system picks a free port, so tests can run side by side. Binding comes before the thread
    // starts, because url needs the port number.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    if (!testing::wait_until([this] { return server_.is_running(); })) throw std::runtime_error("server did not start");
  }
  ~UpdateServer() {
    // The thread is inside listen_after_bind until the server stops, so joining it first would
    // wait for ever.
    server_.stop();
    thread_.join();
  }
  void put(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string accept(const std::string& path) {
    std::lock_guard lock(mutex_);
    return accept_[path];
  }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::map<std::string, std::string> accept_;
  int port_ = 0;
  std::thread thread_;
};

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder);
    spill(program, "the old launcher");
    // An unusual mode, so that the replacement test can tell whether the new file took over the
    // old one's permissions.
    fs::permissions(program, fs::perms(0750));
    config.feed_url = server.url("/downloads/latest.json");
    config.public_key = key.public_key();
    config.current_version = "1.4.0";
    config.platform_keys = {"linux-x86_64"};
    config.program = program;
    // The server speaks plain http, which is refused even on loopback unless this is set.
    config.loopback_http = true;
    config.transfer = default_transfer();
  }

  // Publishes `file` as version 1.5.0, signed by `signer` with the trusted comment that
  // publish-update writes (or `trusted`).
  void publish(const std::string& file, const testing::MinisignKey& signer, Route::Send send = Route::Send::Whole,
               const std::string& trusted = "duskhollow 1.5.0 linux-x86_64 2026-12-13T09:00:00Z file:duskhollow-1.5.0") {
    // The signer needs a file on disk. It lies outside the program's folder, where
    // expect_only_program would count it as a leftover.
    auto staged = work / "published";
    spill(staged, file);
    Json feed{{"version", "v1.5.0"},
              {"notes", "Faster downloads."},
              {"pub_date", "2026-12-13T09:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", server.url("/downloads/duskhollow-1.5.0")},
                                               {"signature", signer.sign(staged, false, trusted)}}}}}};
    server.put("/downloads/latest.json", {200, feed.dump()});
    server.put("/downloads/duskhollow-1.5.0", {200, file, send});
  }

  struct Installed {
    Result<platform::Handover> result;
    std::vector<std::string> events;
    std::uint64_t received = 0;
  };

  Installed install() {
    // The result starts as a failure, so a test that gets no update to install does not pass by
    // accident.
    Installed out{fail(Code::Unknown), {}, 0};
    auto found = check_for_update(config, cancel);
    // An ASSERT cannot be used in a function that returns a value, hence EXPECT followed by an
    // early return.
    EXPECT_TRUE(found && *found) << (found ? "no update" : found.error().detail);
    if (!found || !*found) return out;
    // Repeated progress calls are recorded as one event, since the number of pieces varies from
    // run to run; their sizes are added up in received. Looking at the last event relies on
    // started being called before progress.
    InstallEvents events{
        .started = [&](std::optional<std::uint64_t> n) { out.events.push_back("Started " + (n ? std::to_string(*n) : "null")); },
        .progress = [&](std::uint64_t n) { out.received += n; if (out.events.back() != "Progress") out.events.push_back("Progress"); },
        .finished = [&] { out.events.push_back("Finished"); },
    };
    out.result = install_update(config, **found, events, cancel);
    return out;
  }

  // The folder holds the program and nothing else: no half-received file is left.
  void expect_only_program(const std::string& content) {
    EXPECT_EQ(slurp(program), content);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"duskhollow"});
  }

  // Shared by all tests of the fixture, so the keys are made once. The program trusts key; other
  // serves for signatures it must refuse.
  static inline const testing::MinisignKey key, other;
  testing::TempDir work;
  // Members are initialised in the order of their declaration: work has to come before folder, and
  // folder before program.
  fs::path folder = work / "bin";
  fs::path program = folder / "duskhollow";
  UpdateServer server;
  UpdaterConfig config;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(Updater, ChecksTheFeedAsJson) {
  struct Case {
    const char* name;
    Route feed;
    const char* expect;  // "null", "update" or part of the failure
  };
  const std::string good = R"({"version":"1.5.0","url":")" + server.url("/f") + R"(","signature":"s"})";
  // The oversized feeds are 2 MiB of spaces before a valid feed, so nothing but the size limit can
  // refuse them. The chunked one announces no length, so its size shows only as it arrives.
  const Case cases[] = {
      {"204", {204, ""}, "null"},
      {"500", {500, "oops"}, "HTTP 500"},
      {"404", {404, ""}, "HTTP 404"},
      {"not JSON", {200, "<html>"}, "not JSON"},
      {"too large", {200, std::string(2 << 20, ' ') + good}, "larger than"},
      {"too large, no length", {200, std::string(2 << 20, ' ') + good, Route::Send::Chunked}, "larger than"},
      {"good", {200, good}, "update"},
      {"file over plain http elsewhere", {200, R"({"version":"1.5.0","url":"http://example.com/f","signature":"s"})"}, "not https"},
  };
  for (const auto& c : cases) {
    server.put("/downloads/latest.json", c.feed);
    auto found = check_for_update(config, cancel);
    std::string got = !found ? found.error().detail : *found ? "update" : "null";
    EXPECT_NE(got.find(c.expect), std::string::npos) << c.name << ": " << got;
  }
  EXPECT_EQ(server.accept("/downloads/latest.json"), "application/json");

  config.feed_url = "http://127.0.0.2:1/x";
  EXPECT_FALSE(check_for_update(config, cancel));
}

TEST_F(Updater, OnlyHttpsLeavesTheMachine) {
  EXPECT_TRUE(allowed_url("https://duskhollow.example/downloads/latest.json", false));
  EXPECT_TRUE(allowed_url("HTTPS://duskhollow.example/x", false));
  EXPECT_FALSE(allowed_url("http://127.0.0.1:47800/x", false));
  for (const char* loopback : {"http://127.0.0.1:47800/x", "http://localhost/x", "http://[::1]:80/x"}) {
    EXPECT_TRUE(allowed_url(loopback, true)) << loopback;
  }
  for (const char* away : {"http://duskhollow.example/x", "http://127.0.0.1.evil.example/x", "http://127.0.0.1@evil/x",
                           "ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1/x"}) {
    EXPECT_FALSE(allowed_url(away, true)) << away;
  }
}

TEST_F(Updater, ReplacesTheProgramWithTheSignedFile) {
  // 64 header bytes, 3 MiB of filler and 16 bytes of text make 3145808 bytes, the number that
  // Started has to carry.
  std::string file = elf_program(std::string(3 << 20, 'n') + "the new launcher");
  publish(file, key);
  auto done = install();
  ASSERT_TRUE(done.result) << done.result.error().detail;
  EXPECT_EQ(*done.result, platform::Handover::Restart);
  EXPECT_EQ(done.events, (std::vector<std::string>{"Started " + std::to_string(file.size()), "Progress", "Finished"}));
  EXPECT_EQ(done.received, file.size());
  expect_only_program(file);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions, including the setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(Updater, WithoutALengthStartedCarriesNull) {
  publish(elf_program("the new launcher"), key, Route::Send::Chunked);
  auto done = install();
  ASSERT_TRUE(done.result) << done.result.error().detail;
  EXPECT_EQ(done.events, (std::vector<std::string>{"Started null", "Progress", "Finished"}));
  expect_only_program(elf_program("the new launcher"));
}

TEST_F(Updater, AFailureAtAnyStepLeavesTheOldProgram) {
  std::string file = elf_program(std::string(1 << 20, 'n'));
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* why;
  };
  // The cases share one fixture. Each calls publish first, which sets both routes afresh, and then
  // spoils one thing, so the order of the cases does not matter.
  const Case cases[] = {
      {"signed with another key", [&] { publish(file, other); }, "another key"},
      {"changed after signing", [&] {
         publish(file, key);
         server.put("/downloads/duskhollow-1.5.0", {200, file + "!"});
       }, "does not match"},
      {"server stops mid-file", [&] { publish(file, key, Route::Send::DropHalfway); }, "download failed"},
      {"file gone", [&] {
         publish(file, key);
         server.put("/downloads/duskhollow-1.5.0", {404, ""});
       }, "HTTP 404"},
      {"file too large", [&] {
         publish(file, key);
         config.max_file_bytes = 1000;
       }, "larger than"},
      // Signed, but renamed over the launcher it would leave one that cannot start.
      {"a signed text", [&] { publish("not a program", key); }, "not an x86-64 Linux program"},
      {"a signed empty file", [&] { publish("", key); }, "not an x86-64 Linux program"},
      {"a signed Windows program", [&] { publish("MZ" + std::string(4096, '\0'), key); }, "not an x86-64 Linux program"},
      {"a signed 32-bit program", [&] {
         // Byte 4 of an ELF file is its class. The file is signed after the change, so the
         // signature holds and only the format check can refuse it.
         std::string x86 = file;
         x86[4] = 1;  // ELFCLASS32
         publish(x86, key);
       }, "not an x86-64 Linux program"},
      // The signature, not the feed, says which version and system the file is for.
      {"the feed names a newer version than the signed file", [&] {
         // The feed still says 1.5.0 and the signature is valid; only the signed trusted comment
         // names 1.4.1. The two have to agree.
         publish(file, key, Route::Send::Whole, "duskhollow 1.4.1 linux-x86_64 2026-12-13T09:00:00Z");
       }, "the feed offers 1.5.0 but the signed file is 1.4.1"},
      {"signed for another system", [&] {
         publish(file, key, Route::Send::Whole, "duskhollow 1.5.0 windows-x86_64-nsis");
       }, "for windows-x86_64-nsis"},
      {"a signature that names no version", [&] {
         publish(file, key, Route::Send::Whole, "timestamp:1765616400\tfile:duskhollow-1.5.0");
       }, "does not name its version"},
  };
  for (const auto& c : cases) {
    // One case lowers the limit to 1000 bytes, so it is put back to 512 MiB before each.
    config.max_file_bytes = 512ull << 20;
    c.arrange();
    auto done = install();
    ASSERT_FALSE(done.result) << c.name;
    EXPECT_NE(done.result.error().detail.find(c.why), std::string::npos) << c.name << ": " << done.result.error().detail;
    expect_only_program("the old launcher");
  }
}

// The verified program is asked what it was built for before it replaces the launcher: a signed
// demo build (loopback site, development key) or test build would leave players that no later
// update of this realm reaches.
TEST_F(Updater, AProgramBuiltForAnotherSiteOrKeyIsNotInstalled) {
  std::string stand_in = slurp(VERSION_STAND_IN);
  // slurp returns an empty string for a file it cannot read; this stops the test here instead of
  // at a puzzling later failure.
  ASSERT_FALSE(stand_in.empty());
  BuildFacts running{.version = "1.4.0",
                     .origin = "https://realm.example",
                     .update_key = "RWQ-the-realm-key",
                     .update_key_id = "0000000000000001",
                     .test_hooks = false,
                     .build_type = "Release"};
  // Setting the facts makes the updater ask the new program for its own. The other tests leave
  // them unset, which is why a bare header with some text can be installed there.
  config.build_facts = running;
  // Starts from the running program's facts with the version raised to 1.5.0, as signed, so that a
  // case differs only in what its change sets.
  auto facts = [&](auto change) {
    BuildFacts f = running;
    f.version = "1.5.0";
    change(f);
    return build_facts_json(f).dump();
  };
  struct Case {
    const char* name;
    std::optional<std::string> told;  // what the new program prints; nothing: it fails
    const char* why;                  // "" for an update that goes in
  };
  const Case cases[] = {
      {"the same site and key", facts([](BuildFacts&) {}), ""},
      {"a demo build", facts([](BuildFacts& f) {
         // Both the site and the key differ here, and the failure is expected to name the site.
         f.origin = "http://127.0.0.1:47800";
         f.update_key = "RWQ-a-development-key";
       }), "built for the site http://127.0.0.1:47800"},
      {"another key", facts([](BuildFacts& f) {
         f.update_key = "RWQ-another-key";
         f.update_key_id = "00000000000000FF";
       }), "trusts another update key (00000000000000FF"},
      {"a build without a key", facts([](BuildFacts& f) { f.update_key = f.update_key_id = ""; }), "another update key (none"},
      {"a test build", facts([](BuildFacts& f) { f.test_hooks = true; }), "a test build"},
      {"no answer", std::nullopt, "fails at --build-info"},
      {"not build facts", "duskhollow 1.5.0", "does not tell what it was built for"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A case that succeeds has replaced the program, so the old one is put back first.
    spill(program, "the old launcher");
    // The answer reaches the new program through its environment, which a started process
    // inherits. With the variable unset, the program fails.
    if (c.told) {
      ::setenv("DUSKHOLLOW_STAND_IN_BUILD_INFO", c.told->c_str(), 1);
    } else {
      ::unsetenv("DUSKHOLLOW_STAND_IN_BUILD_INFO");
    }
    // Bytes after the end of an ELF image do not change how it runs, so the number only makes each
    // case's file and signature differ.
    std::string file = stand_in + "update " + std::to_string(++n);  // a program of its own
    publish(file, key);
    auto done = install();
    if (*c.why == '\0') {
      EXPECT_TRUE(done.result) << c.name << ": " << (done.result ? "" : done.result.error().detail);
      expect_only_program(file);
    } else {
      ASSERT_FALSE(done.result) << c.name;
      EXPECT_NE(done.result.error().detail.find(c.why), std::string::npos) << c.name << ": " << done.result.error().detail;
      expect_only_program("the old launcher");
    }
  }
  ::unsetenv("DUSKHOLLOW_STAND_IN_BUILD_INFO");
}

// An update that was installed and yet the launcher came back in its old version (a setup
// program that failed, or one carrying the old launcher), or one refused after its download,
// is offered with the reason it failed, so the page does not take it by itself at every start;
// once the feed offers something else, or the version has changed, it counts as new.
TEST_F(Updater, AnUpdateThatDidNotWorkIsNotTakenByItselfAgain) {
  // The folder "local" is not created here, so writing the record has to create it.
  config.attempt_record = work / "local" / "update-attempt.json";
  auto failed_before = [&]() -> std::optional<std::string> {
    auto found = check_for_update(config, cancel);
    EXPECT_TRUE(found && *found) << (found ? "no update" : found.error().detail);
    // Returns a text and not nullopt, so a missing update cannot pass for one that has not failed
    // before.
    if (!found || !*found) return "(no update)";
    // The page must see the same reason, or null when there is none.
    EXPECT_EQ(describe(**found, config.current_version)["failedBefore"],
              (*found)->failed_before ? Json(*(*found)->failed_before) : Json());
    return (*found)->failed_before;
  };
  std::string file = elf_program("the new launcher");
  publish(file, key);
  EXPECT_EQ(failed_before(), std::nullopt);
  // The install succeeds, but config still says 1.4.0. To the next check this looks like a
  // launcher that came back in its old version.
  ASSERT_TRUE(install().result);
  // Started again, and still 1.4.0.
  auto again = failed_before();
  ASSERT_TRUE(again);
  EXPECT_NE(again->find("installed, and the launcher is still 1.4.0"), std::string::npos) << *again;
  // Another version running: the update did its work, and the record goes.
  config.current_version = "1.4.5";
  // 1.5.0 is still newer than 1.4.5, so an update is found, but now without a reason, and the
  // check itself deletes the record.
  EXPECT_EQ(failed_before(), std::nullopt);
  EXPECT_FALSE(fs::exists(config.attempt_record));

  // Refused after the download: not fetched again by itself until the feed changes.
  config.current_version = "1.4.0";
  // Back at 1.4.0, the same file is offered with a signature by the other key, so it is refused
  // only once it has been downloaded.
  publish(file, other);
  EXPECT_FALSE(install().result);
  again = failed_before();
  ASSERT_TRUE(again);
  EXPECT_NE(again->find("refused after its download: updater: the update was signed with another key"), std::string::npos)
      << *again;
  publish(file, key);  // a new signature: another update
  EXPECT_EQ(failed_before(), std::nullopt);
  // A download that fails says nothing about the file: tried again.
  server.put("/downloads/duskhollow-1.5.0", {404, ""});
  EXPECT_FALSE(install().result);
  // The 404 leaves no record behind, unlike the refusal above, so the same update still counts as
  // new.
  EXPECT_EQ(failed_before(), std::nullopt);
}

TEST_F(Updater, ACancelRemovesWhatWasReceived) {
  publish(elf_program(std::string(4 << 20, 'n')), key);
  auto found = check_for_update(config, cancel);
  ASSERT_TRUE(found && *found);
  // The flag is set as soon as the transfer starts, with 4 MiB still to come, so the cancel falls
  // within the download.
  InstallEvents events{.started = [&](auto) { cancel->store(true); }, .progress = [](std::uint64_t) {}, .finished = [] {}};
  auto result = install_update(config, **found, events, cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, Code::Cancelled);
  expect_only_program("the old launcher");
}

TEST_F(Updater, RedirectsKeepToTheSameAddressRule) {
  publish(elf_program("the new launcher"), key);
  // A loopback http build follows a redirect on loopback, relative ones included...
  server.put("/moved/latest.json", {302, "", Route::Send::Whole, "/downloads/latest.json"});
  config.feed_url = server.url("/moved/latest.json");
  auto found = check_for_update(config, cancel);
  ASSERT_TRUE(found && *found) << (found ? "no update" : found.error().detail);
  // ...but never to a host it would refuse if named directly, feed or file.
  std::string away = "http://127.0.0.2:1/downloads/latest.json";
  server.put("/moved/latest.json", {302, "", Route::Send::Whole, away});
  found = check_for_update(config, cancel);
  ASSERT_FALSE(found);
  // The message names the redirect's target and not the address that was asked for, which shows
  // that the target itself was checked.
  EXPECT_NE(found.error().detail.find("not allowed: " + away), std::string::npos) << found.error().detail;
  // The moved feed now leads away, so the direct address is used again; otherwise install would
  // fail at the feed and not reach the file's redirect.
  config.feed_url = server.url("/downloads/latest.json");
  server.put("/downloads/duskhollow-1.5.0", {307, "", Route::Send::Whole, "http://duskhollow.example/f"});
  auto done = install();
  ASSERT_FALSE(done.result);
  EXPECT_NE(done.result.error().detail.find("not allowed: http://duskhollow.example/f"), std::string::npos);
  expect_only_program("the old launcher");
}

TEST_F(Updater, PartialFilesOfEndedLaunchersAreRemovedAtStart) {
  auto stale = folder / ".duskhollow.update-1234";
  spill(stale, std::string(1 << 20, 'p'));
  auto held = folder / ".duskhollow.update-5678";  // another launcher is receiving this one
  // The x in the mode makes opening fail if the name already exists, so the file is certain to be
  // a new one.
  platform::UniqueFile receiving = platform::open_own_file(held, "wbx");
  ASSERT_TRUE(receiving);
  // Marks the file as in use by the holder of this open handle. That is what sets it apart from
  // the stale one, since both names follow the same pattern.
  platform::hold_update_file(receiving.get());
  auto other = folder / ".other.update-1";
  spill(other, "not ours");
  // The folder and the name pattern come from the program's path, so .other.update-1 is left alone
  // although it lies in the same folder.
  platform::remove_stale_update_files(program);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(slurp(program), "the old launcher");
}

// publish-update compares the key line that `minisign -R` derives from the secret key with the
// one the program names; the id is the one in minisign's own comment line.
TEST(KeyNames, AreWhatMinisignWrites) {
  testing::MinisignKey key;
  auto names = public_key_names(key.public_key());
  ASSERT_TRUE(names) << names.error().detail;
  std::string file = key.public_file();
  // Rebuilding the whole key file from the id and the key line checks both at once, down to the
  // line ends.
  EXPECT_EQ(file, "untrusted comment: minisign public key " + names->id + "\n" + names->line + "\n");
  EXPECT_FALSE(public_key_names("bm90IGEga2V5"));
  // A Windows setup program carries the whole key file; its facts name the same key.
  Json carried{{"program", "duskhollow"}, {"version", "1.5.0"}, {"origin", "https://realm.example"},
               {"updatePublicKey", key.public_key()}, {"testHooks", false}, {"buildType", "Release"}};
  auto facts = read_build_facts(carried.dump());
  ASSERT_TRUE(facts) << facts.error().detail;
  EXPECT_EQ(facts->update_key, names->line);
  EXPECT_EQ(facts->update_key_id, names->id);
  // Facts that name no key are a failure, not a build with an empty key.
  carried.erase("updatePublicKey");
  EXPECT_FALSE(read_build_facts(carried.dump()));
}

TEST(UpdateFile, IsMadeNewNeverThroughWhatIsAtItsName) {
  testing::TempDir dir;
  auto target = dir / "kept";
  spill(target, "another file");
  // Both names now lead to the same content. Opening the second for plain writing would empty the
  // kept file too.
  fs::create_hard_link(target, dir / ".duskhollow.update-1");
  EXPECT_FALSE(platform::open_own_file(dir / ".duskhollow.update-1", "wbx"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(slurp(target), "another file");
}

// A folder it cannot write, or a program that dpkg lists (root can write anywhere): the update is
// shown as coming with the packages, and not installed.
TEST_F(Updater, AProgramOfThePackageManagerGetsItsUpdatesFromIt) {
  // The published text is not a program, yet the refusal below speaks of packages, so that check
  // comes before the one on the file's format.
  publish("the new launcher", key);
  config.package_lists = work / "dpkg-info";
  fs::create_directories(config.package_lists);
  // A dpkg list has one path per line, folders included. The program's own line is what marks it
  // as packaged.
  spill(config.package_lists / "duskhollow.list", "/.\n" + folder.string() + "\n" + program.string() + "\n");
  auto found = check_for_update(config, cancel);
  ASSERT_TRUE(found && *found) << (found ? "no update" : found.error().detail);
  // The update is still reported, so the page can show that it exists; only installing it is
  // refused.
  EXPECT_TRUE((*found)->packaged);
  EXPECT_EQ(describe(**found, "1.4.0")["packaged"], true);
  auto installed = install_update(config, **found, InstallEvents{}, cancel);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().detail.find("updated by the system's packages"), std::string::npos);
  EXPECT_EQ(slurp(program), "the old launcher");
}

TEST_F(Updater, AFolderItCannotWriteGetsItsUpdatesFromThePackageManager) {
  publish("the new launcher", key);
  testing::ReadOnlyFolder locked(folder);
  // The folder's mode does not bind root, so the condition cannot be set up there and the test is
  // skipped.
  if (!locked.effective()) GTEST_SKIP() << "this user can write anywhere";
  auto found = check_for_update(config, cancel);
  ASSERT_TRUE(found && *found) << (found ? "no update" : found.error().detail);
  EXPECT_TRUE((*found)->packaged);
}

// Root may write anywhere, so the folder's mode cannot tell that `sudo duskhollow` runs the
// package's copy: the package manager's own list of files does.
TEST(PackageFiles, AreFoundInTheListsOfDpkg) {
  testing::TempDir work;
  fs::path info = work / "info";
  fs::create_directories(info);
  spill(info / "coreutils.list", "/.\n/usr\n/usr/bin\n/usr/bin/ls\n");
  // The list's name may carry an architecture after a colon, which is not part of the package name
  // returned. The duskhollowctl line has the program's path as its beginning.
  spill(info / "duskhollow:amd64.list", "/.\n/usr/games\n/usr/games/duskhollow\n/usr/games/duskhollowctl\n");
  // Only .list files count: this path appears in a checksum file alone and must not be found.
  spill(info / "duskhollow.md5sums", "0123 /usr/games/duskhollow-not-a-list\n");
  EXPECT_EQ(platform::installing_package("/usr/games/duskhollow", info), "duskhollow");
  EXPECT_EQ(platform::installing_package("/usr/bin/ls", info), "coreutils");
  EXPECT_EQ(platform::installing_package("/usr/games/duskhollow-not-a-list", info), std::nullopt);
  EXPECT_EQ(platform::installing_package("/usr/games", info), "duskhollow");  // listed folders count too
  EXPECT_EQ(platform::installing_package("/home/p/.local/bin/duskhollow", info), std::nullopt);
  // A missing list folder, as on a system without dpkg, means no package and is not an error.
  EXPECT_EQ(platform::installing_package("/usr/games/duskhollow", info / "missing"), std::nullopt);
}

}  // namespace
}  // namespace launcher::update
