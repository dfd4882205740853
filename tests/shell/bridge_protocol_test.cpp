/*
 * Plays the page's side of the bridge: messages go into BridgeProtocol::receive as JSON text,
 * together with the address the view shows and a reply object, and the tests check the single
 * answer each reply gets. Commands run through the harness's table, shell operations through a
 * fake host. The protocol hands finished answers to a function given to its constructor, which
 * runs them at once in most tests and stores them in one. The last test covers the app's addresses
 * and pages without a bridge.
 */
#include "shell/common/bridge.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "lib/update_service.hpp"
#include "shell/common/opener_rule.hpp"
#include "shell/common/page.hpp"
#include "support/commands.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace launcher::shell {
namespace {

using testing::CommandHarness;
using testing::IsolatedUser;

// Answers as a view would hand them to the page.
class Recorded final : public PendingReply {
 public:
  // Returns a copy, empty until an answer has come. The lock lets a test ask while another thread
  // delivers.
  std::optional<Json> answer_json() {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 protected:
  // Fails the test on a second answer, so every test that uses this class also checks that a
  // message is answered at most once.
  void deliver(const std::string& text) override {
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(answer_) << "a second answer: " << text;
    answer_ = Json::parse(text);
  }

 private:
  std::mutex mutex_;
  std::optional<Json> answer_;
};

// The toolkit's half, as a test sees it: every call recorded, nothing on screen.
class FakeHost final : public ShellHost {
 public:
  EventSink& events() override { return sink; }
  UpdateService& updates() override { return update_service; }
  void minimize_main_window() override { calls.push_back("minimize"); }
  void request_close() override { calls.push_back("close"); }
  void start_dragging() override { calls.push_back("drag"); }
  // Throws where the other methods return an error, to show that an exception also ends as an
  // answer to the page.
  void toggle_maximize() override { throw std::runtime_error("the toolkit failed"); }
  Result<void> open_url(const std::string& url) override {
    calls.push_back("open " + url);
    return {};
  }
  // Records the call before it fails, so a test can tell a refusal by the host from one that never
  // got there.
  Result<void> show_notification(const std::string& title, const std::string& body) override {
    calls.push_back("notify " + title + "|" + body);
    return std::unexpected(Error::text("notifications: no service"));
  }
  Result<bool> autostart_enabled() override { return true; }
  Result<void> enable_autostart() override { return {}; }
  Result<void> disable_autostart() override { return {}; }
  void pick_folder(const std::string&, const std::optional<std::string>&,
                   std::function<void(std::optional<std::string>)> done) override {
    // Calls back before returning, so the reply comes within the same message.
    done(std::string("/games"));
  }
  Result<void> restart() override { return std::unexpected(Error::text("restart: not here")); }
  Result<std::pair<std::string, std::string>> tray_labels() override {
    return std::pair<std::string, std::string>("Open", "Quit");
  }
  void activate_tray_item(std::string_view) override {}
  Result<void> answer_folder_chooser(const std::optional<std::string>&) override { return {}; }

  testing::RecordingSink sink;
  UpdateService update_service{update::UpdaterConfig{}, [] {}};
  // Holds the calls in the order they came. Compared as a whole, it also shows a call that should
  // not have reached the host.
  std::vector<std::string> calls;
};

class Bridge : public ::testing::Test {
 protected:
  // One message from the app's page, with the protocol's own key unless told otherwise.
  Json send(Json message, std::string_view view_uri = "duskhollow://app/home") {
    // Waits for the answer, whether it comes during receive() or later from another thread. If
    // none comes in time the test is marked failed and a null value is returned, so the caller can
    // go on.
    auto reply = std::make_shared<Recorded>();
    protocol.receive(message.dump(), view_uri, reply);
    EXPECT_TRUE(launcher::testing::wait_until([&] { return reply->answer_json().has_value(); }));
    return reply->answer_json().value_or(Json());
  }
  Json message(Json fields) {
    // Key and origin are set first and the given fields after them, so a test can pass its own key
    // or origin to replace the right one.
    Json out{{"key", protocol.key()}, {"origin", "duskhollow://app"}};
    for (auto& [name, value] : fields.items()) out[name] = value;
    return out;
  }
  // Sends a read for events and returns without waiting, since a held read has no answer yet and
  // its absence is what some tests check.
  std::shared_ptr<Recorded> poll() {
    auto reply = std::make_shared<Recorded>();
    protocol.receive(message({{"kind", "events"}}).dump(), "duskhollow://app/", reply);
    return reply;
  }

  // The order of these members matters: the harness is built from the user, and the protocol from
  // the harness's table and the host.
  IsolatedUser user;
  CommandHarness harness{user.env};
  FakeHost host;
  BridgeProtocol protocol{harness.table, shell_operations(host), [](std::function<void()> work) { work(); }};
};

TEST_F(Bridge, AnswersOnlyTheAppsPageWithTheKey) {
  EXPECT_EQ(protocol.key().size(), 36u);
  // Each protocol makes its own key, so the key of one is of no use with another.
  EXPECT_NE(protocol.key(), BridgeProtocol(harness.table, shell_operations(host), {}).key());
  struct Case {
    const char* what;
    Json message;
    std::string_view view_uri;
    Json answer;
  };
  // Refused concerns who is asking, malformed what was sent. The row with another key has no name
  // either and still gets refused, so the key is looked at before the rest of the message.
  const Json refused{{"error", "bridge: refused"}}, malformed{{"error", "bridge: malformed message"}};
  const Case cases[] = {
      {"a command", message({{"kind", "invoke"}, {"name", "settings_get"}}), "duskhollow://app/", Json()},
      {"without the key", {{"origin", "duskhollow://app"}, {"kind", "invoke"}, {"name", "settings_get"}}, "duskhollow://app/", refused},
      {"another key", message({{"key", "x"}, {"kind", "invoke"}}), "duskhollow://app/", refused},
      {"another claimed origin", message({{"origin", "https://evil.example"}, {"kind", "invoke"}}), "duskhollow://app/", refused},
      {"the view elsewhere", message({{"kind", "invoke"}, {"name", "settings_get"}}), "https://evil.example/", refused},
      {"an unknown kind", message({{"kind", "other"}}), "duskhollow://app/", malformed},
      {"not an object", Json::array({1}), "duskhollow://app/", malformed},
      {"an unknown command", message({{"kind", "invoke"}, {"name", "Settings_get"}}), "duskhollow://app/",
       Json{{"error", "command Settings_get not found"}}},
      {"arguments not an object", message({{"kind", "invoke"}, {"name", "settings_get"}, {"args", 1}}), "duskhollow://app/",
       Json{{"error", "invalid args for command settings_get: expected an object"}}},
  };
  for (const auto& c : cases) {
    Json answer = send(c.message, c.view_uri);
    // A null answer in the table stands for any success, since the settings themselves are not the
    // point here.
    if (c.answer.is_null()) {
      EXPECT_TRUE(answer.contains("ok")) << c.what << ": " << answer.dump();
    } else {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
  }
  auto reply = std::make_shared<Recorded>();
  // send() can only pass on a finished Json value, so text that breaks off goes in directly. Its
  // answer is there as soon as receive() returns.
  protocol.receive("{\"key\":", "duskhollow://app/", reply);
  EXPECT_EQ(reply->answer_json(), malformed) << "not JSON";
}

TEST_F(Bridge, EventsWaitInAHeldReadAndANewDocumentDropsThem) {
  protocol.emit("lost", 1);  // nobody listens yet: not kept
  auto first = poll();
  EXPECT_EQ(first->answer_json(), (Json{{"ok", Json::array()}})) << "the first read only subscribes";
  // With no event waiting, the second read stays open until emit() below answers it.
  auto held = poll();
  EXPECT_FALSE(held->answer_json());
  protocol.emit("install-progress", Json{{"kind", "done"}});
  EXPECT_EQ(held->answer_json(), (Json{{"ok", {{{"event", "install-progress"}, {"payload", {{"kind", "done"}}}}}}}));

  // No read is open, so the events queue up to the limit of 4096. Of 5000, the first 904 are
  // dropped and the batch starts with payload 904.
  for (int i = 0; i < 5000; ++i) protocol.emit("e", i);  // a page that stopped reading
  auto batch = poll()->answer_json().value_or(Json());
  ASSERT_EQ(batch["ok"].size(), 4096u);
  EXPECT_EQ(batch["ok"][0]["payload"], 5000 - 4096) << "the oldest are dropped";

  auto waiting = poll();
  // Only one read is held at a time: the older one gets an empty list, so its caller is not left
  // waiting.
  auto newer = poll();
  EXPECT_EQ(waiting->answer_json(), (Json{{"ok", Json::array()}})) << "a newer read takes over";
  // Ends the subscription along with the held read. The event emitted next is therefore not kept,
  // and the first read afterwards is empty again.
  protocol.new_document();
  protocol.emit("stale", 1);
  EXPECT_FALSE(newer->answer_json()) << "the old document's read is dropped, not answered";
  EXPECT_EQ(poll()->answer_json(), (Json{{"ok", Json::array()}})) << "the new document subscribes again";
}

// A reload while a call is out: the new document numbers its calls from 1 again, so an answer of
// the old one that reached it would settle the wrong call.
TEST_F(Bridge, AnswersCarryTheirDocumentAndNeverReachALaterOne) {
  std::vector<std::function<void()>> later;  // answers on their way to the main thread
  // Keeps each answer back instead of running it, which lets the test put a reload between a
  // finished call and its delivery.
  BridgeProtocol deferred{harness.table, shell_operations(host), [&](std::function<void()> work) { later.push_back(std::move(work)); }};
  auto call = [&](const char* document) {
    auto reply = std::make_shared<Recorded>();
    Json sent{{"key", deferred.key()}, {"origin", "duskhollow://app"}, {"document", document},
              {"kind", "invoke"}, {"name", "shell:app.version"}};
    deferred.receive(sent.dump(), "duskhollow://app/", reply);
    return reply;
  };
  auto old_call = call("before-reload");
  deferred.new_document();
  auto new_call = call("after-reload");
  ASSERT_EQ(later.size(), 2u);
  // Both answers are delivered after the reload, the old one having been queued before it. Whether
  // a document is still current must therefore be decided when the answer is delivered, not when
  // it is queued.
  for (auto& work : later) work();
  EXPECT_FALSE(old_call->answer_json()) << "the old document's answer is dropped";
  EXPECT_TRUE(new_call->answer_json().value_or(Json()).contains("ok"));
  EXPECT_EQ(old_call->document(), "before-reload");
  EXPECT_EQ(new_call->document(), "after-reload") << "the transport sends it back with the answer";
}

TEST_F(Bridge, ShellOperationsReadTheirArgumentsAndAnswerOnce) {
  // As in the table above, a null answer leaves the text open, but here it stands for any error
  // given as a string.
  struct Case {
    const char* name;
    Json args;
    Json answer;
  };
  // Arguments may be null, as for autostart.isEnabled, or an empty object, but an array is refused
  // before the operation runs. For mailto addresses the opener rule drops attach and keeps
  // subject.
  const Case cases[] = {
      {"shell:window.minimize", Json::object(), Json{{"ok", nullptr}}},
      {"shell:opener.open", {{"url", "https://duskhollow.example/news"}}, Json{{"ok", nullptr}}},
      {"shell:opener.open", {{"url", 1}}, Json()},
      // The rule is the table's: what it refuses never reaches the desktop, what it keeps arrives rewritten.
      {"shell:opener.open", {{"url", "file:///etc/passwd"}}, Json{{"error", std::string(kOpenerRefusal)}}},
      {"shell:opener.open", {{"url", "mailto:a@duskhollow.example?attach=/etc/passwd&subject=Hi"}}, Json{{"ok", nullptr}}},
      {"shell:notification.show", {{"title", "Done"}, {"body", "Installed"}}, Json{{"error", "notifications: no service"}}},
      {"shell:notification.show", Json::object(), Json()},
      {"shell:dialog.open", {{"directory", true}}, Json{{"ok", "/games"}}},
      {"shell:dialog.open", {{"directory", false}}, Json{{"error", "dialog: only folders can be picked"}}},
      {"shell:autostart.isEnabled", nullptr, Json{{"ok", true}}},
      {"shell:process.restart", Json::object(), Json{{"error", "restart: not here"}}},
      {"shell:window.toggleMaximize", Json::object(), Json()},  // the toolkit throws: still one answer
      {"shell:window.drawn", Json::object(), Json{{"ok", nullptr}}},
      {"shell:updater.check", Json::object(), Json{{"ok", nullptr}}},
      {"shell:window.minimize", Json::array(), Json{{"error", "invalid args for shell:window.minimize: expected an object"}}},
      {"shell:nothing", Json::object(), Json{{"error", "shell operation shell:nothing not found"}}},
  };
  for (const auto& c : cases) {
    Json answer = send(message({{"kind", "invoke"}, {"name", c.name}, {"args", c.args}}));
    if (c.answer.is_null()) {
      EXPECT_TRUE(answer.contains("error") && answer["error"].is_string()) << c.name << ": " << answer.dump();
    } else {
      EXPECT_EQ(answer, c.answer) << c.name << " " << c.args.dump();
    }
  }
  // Four calls reach the host. The file address, the number given as a url, the notification
  // without a title and the minimize with an array all stop earlier. The notification shown here
  // was passed on, although the host then failed it.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"minimize", "open https://duskhollow.example/news",
                                                "open mailto:a@duskhollow.example?subject=Hi", "notify Done|Installed"}));
}

TEST(AppRequestPath, DecodesOnlyTheAppsAddresses) {
  // An empty result means the address is not the app's or cannot be decoded. Scheme and host
  // ignore case, and the host must match in full, so app.evil fails. Query and fragment are cut
  // off. An encoded NUL, digits that are not hex and an escape that breaks off all reject the
  // address.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"duskhollow://app/", "/"},
      {"duskhollow://app", "/"},
      {"duskhollow://app/home?x=1#y", "/home"},
      {"duskhollow://app/art/a%20b.webp", "/art/a b.webp"},
      {"DUSKHOLLOW://APP/index.html", "/index.html"},
      {"duskhollow://app/home%00", std::nullopt},
      {"duskhollow://app/%zz", std::nullopt},
      {"duskhollow://app/%4", std::nullopt},
      {"duskhollow://app.evil/", std::nullopt},
      {"https://example.gg/", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(app_request_path(uri), path) << uri;
  // An address of the right form can still name nothing: a missing script is a 404, while /home is
  // answered as HTML although it has no file ending.
  EXPECT_EQ(serve_page("duskhollow://app/nothing-here.js").status, 404);
  EXPECT_EQ(serve_page("duskhollow://app/home").type, "text/html");
  EXPECT_NE(page_policy().find("default-src 'self'"), std::string::npos);
}

}  // namespace
}  // namespace launcher::shell
