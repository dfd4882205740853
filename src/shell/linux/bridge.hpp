#pragma once
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "lib/commands.hpp"
#include "shell/common/bridge.hpp"

namespace launcher::shell {

// The WebKitGTK half of the bridge: the page's messages arrive through a script message
// handler that answers each one; the protocol itself is the common one.
class Bridge {
 public:
  Bridge(CommandTable& commands, ShellOperation operations);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the script with the view's content manager.
  void attach(WebKitWebView* view);

  // Main thread only: queues an event for the page's listeners.
  void emit(std::string_view event, const Json& payload) { protocol_.emit(event, payload); }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  BridgeProtocol protocol_;
  WebKitWebView* view_ = nullptr;  // held, with its content manager, for as long as their handlers point here
  WebKitUserContentManager* manager_ = nullptr;
};

}  // namespace launcher::shell
