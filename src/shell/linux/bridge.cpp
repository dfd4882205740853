#include "shell/linux/bridge.hpp"

#include "shell/common/bridge_script.hpp"
#include "shell/linux/main_thread.hpp"

namespace launcher::shell {
namespace {

// One page message's reply, kept until its answer is known. The answer goes back as the reply's
// message text, never as a script value: WebKit reads a value with the script context it holds
// when the answer is sent, and drops an idle one after 10 s, so a value made with the context
// the message came with (an event read or a sync can be held for minutes) could be read with
// another, which crashed the launcher inside JavaScriptCore.
class WebKitReply final : public PendingReply {
 public:
  explicit WebKitReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  ~WebKitReply() override { webkit_script_message_reply_unref(reply_); }
  WebKitReply(const WebKitReply&) = delete;
  WebKitReply& operator=(const WebKitReply&) = delete;

 protected:
  void deliver(const std::string& text) override { webkit_script_message_reply_return_error_message(reply_, text.c_str()); }

 private:
  WebKitScriptMessageReply* reply_;
};

}  // namespace

Bridge::Bridge(CommandTable& commands, ShellOperation operations)
    : protocol_(commands, std::move(operations), [](std::function<void()> work) { run_on_main(std::move(work)); }) {}

Bridge::~Bridge() {
  // A held read goes first, while the view it came from is still ours.
  protocol_.new_document();
  if (manager_ != nullptr) {
    g_signal_handlers_disconnect_by_data(manager_, this);
    g_object_unref(manager_);
  }
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
}

void Bridge::attach(WebKitWebView* view) {
  view_ = WEBKIT_WEB_VIEW(g_object_ref(view));
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)));
  WebKitUserContentManager* manager = manager_;
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler, nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::duskhollow", G_CALLBACK(on_message), this);
  std::string source = bridge_script(protocol_.key(), BridgeTransport::WebKit);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  auto pending = std::make_shared<WebKitReply>(reply);
  if (!jsc_value_is_string(value)) {
    pending->answer(std::unexpected(std::string("bridge: malformed message")));
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  std::string message = text;
  g_free(text);
  const char* view_uri = webkit_web_view_get_uri(bridge->view_);
  bridge->protocol_.receive(message, view_uri != nullptr ? view_uri : "", std::move(pending));
  return TRUE;
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Bridge*>(self)->protocol_.new_document();
}

}  // namespace launcher::shell
