#pragma once
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "lib/commands.hpp"
#include "base/json.hpp"

namespace launcher::shell {

// One page message waiting for its answer. Touched on the main thread only.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  void answer(const CommandResult& result);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

// Shell operations ("shell:…"); answers on the main thread, at once or later.
using ShellOperation = std::function<bool(std::string_view name, const Json& args, Reply reply)>;

// Page ↔ native: commands, shell operations and events, for the main frame of one view.
class Bridge {
 public:
  Bridge(CommandTable& commands, ShellOperation operations);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the script with the view's content manager.
  void attach(WebKitWebView* view);

  // Main thread only: queues an event for the page's listeners.
  void emit(std::string_view event, const Json& payload);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void handle(const Json& message, std::shared_ptr<PendingReply> reply);
  void invoke(const std::string& name, Json args, std::shared_ptr<PendingReply> reply);
  void poll(std::shared_ptr<PendingReply> reply);
  void flush();

  CommandTable& commands_;
  ShellOperation operations_;
  std::string key_;
  WebKitWebView* view_ = nullptr;  // held, with its content manager, for as long as their handlers point here
  WebKitUserContentManager* manager_ = nullptr;
  bool subscribed_ = false;  // the current page listens to events
  std::deque<Json> queued_;
  std::shared_ptr<PendingReply> held_poll_;
};

}  // namespace launcher::shell
