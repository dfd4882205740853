#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "lib/commands.hpp"
#include "shell/common/shell_operations.hpp"

namespace launcher::shell {

// One page message waiting for its answer. Touched on the main thread only.
class PendingReply {
 public:
  virtual ~PendingReply() = default;
  // Sends {"ok": value} or {"error": value} as JSON text, once; later answers are dropped, and
  // so is an answer whose document has gone meanwhile (a reload, a navigation).
  void answer(const CommandResult& result);
  // The page's name for the document that sent the message (empty until the protocol has read
  // it): a transport that numbers its calls sends it back with the answer, so a later document,
  // which numbers its own calls from 1 again, never takes the answer for one of its calls.
  const std::string& document() const { return document_; }

 protected:
  // The toolkit's half: hands the answer's text to the page.
  virtual void deliver(const std::string& text) = 0;

 private:
  friend class BridgeProtocol;
  bool answered_ = false;
  std::string document_;
  std::shared_ptr<const std::atomic<std::uint64_t>> documents_;  // the protocol's count of documents
  std::uint64_t seen_in_ = 0;  // the count when the message came
};

// Page ↔ native for the main frame of one view, whatever the toolkit: the key and origin check,
// commands and shell operations, and events, which the page reads through a held "events" call.
// Main thread only; `run_on_main` brings a worker's answer there.
class BridgeProtocol {
 public:
  using RunOnMain = std::function<void(std::function<void()>)>;

  BridgeProtocol(CommandTable& commands, ShellOperation operations, RunOnMain run_on_main);

  // The key the bridge script holds (bridge_script.hpp); new for every process.
  const std::string& key() const { return key_; }

  // One message from the page: its text, and the main frame's address as the view reports it.
  void receive(std::string_view text, std::string_view view_uri, std::shared_ptr<PendingReply> reply);

  // Queues an event for the page's listeners.
  void emit(std::string_view event, const Json& payload);

  // A new document starts without listeners; whatever the old one held is dropped, and the
  // answers still to come for its calls are never delivered.
  void new_document();

 private:
  void invoke(const std::string& name, Json args, std::shared_ptr<PendingReply> reply);
  void poll(std::shared_ptr<PendingReply> reply);
  void flush();
  Reply on_main(std::shared_ptr<PendingReply> reply);

  CommandTable& commands_;
  ShellOperation operations_;
  RunOnMain run_on_main_;
  std::string key_;
  std::shared_ptr<std::atomic<std::uint64_t>> documents_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  bool subscribed_ = false;  // the current page listens to events
  std::deque<Json> queued_;
  std::shared_ptr<PendingReply> held_poll_;
};

}  // namespace launcher::shell
