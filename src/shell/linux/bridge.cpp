#include "shell/linux/bridge.hpp"

#include "base/log.hpp"
#include "shell/common/bridge_script.hpp"
#include "shell/linux/main_thread.hpp"
#include "shell/common/origin.hpp"

namespace launcher::shell {
namespace {

// A page that stops reading events must not make the launcher hoard them.
constexpr std::size_t kMaxQueued = 4096;

std::string random_key() {
  gchar* uuid = g_uuid_string_random();
  std::string key = uuid;
  g_free(uuid);
  return key;
}

std::string text_field(const Json& message, const char* name) {
  auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Replies may come from a worker thread; the page is only ever answered from the main thread.
Reply on_main(std::shared_ptr<PendingReply> reply) {
  return [reply = std::move(reply)](CommandResult result) mutable {
    run_on_main([reply = std::move(reply), result = std::move(result)] { reply->answer(result); });
  };
}

}  // namespace

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
}

void PendingReply::answer(const CommandResult& result) {
  if (answered_) return;
  answered_ = true;
  Json envelope = Json::object();
  if (result) {
    envelope["ok"] = *result;
  } else {
    envelope["error"] = result.error();
  }
  std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_string(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
}

Bridge::Bridge(CommandTable& commands, ShellOperation operations)
    : commands_(commands), operations_(std::move(operations)), key_(random_key()) {}

Bridge::~Bridge() {
  // A held read goes first, while the view it came from is still ours.
  held_poll_.reset();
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
  std::string source = bridge_script(key_);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    pending->answer(std::unexpected(std::string("bridge: malformed message")));
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  auto message = parse_json(text);
  g_free(text);
  if (!message || !message->is_object()) {
    pending->answer(std::unexpected(std::string("bridge: malformed message")));
    return TRUE;
  }
  bridge->handle(*message, std::move(pending));
  return TRUE;
}

void Bridge::handle(const Json& message, std::shared_ptr<PendingReply> reply) {
  const char* view_uri = webkit_web_view_get_uri(view_);
  std::string origin = text_field(message, "origin");
  std::string key = text_field(message, "key");
  if (!call_allowed({view_uri != nullptr ? view_uri : "", origin, key}, key_)) {
    log::warn("bridge: refused a call from " + (origin.empty() ? std::string("an unknown origin") : origin));
    reply->answer(std::unexpected(std::string("bridge: refused")));
    return;
  }
  std::string kind = text_field(message, "kind");
  if (kind == "events") return poll(std::move(reply));
  if (kind != "invoke") return reply->answer(std::unexpected(std::string("bridge: malformed message")));
  auto args = message.find("args");
  invoke(text_field(message, "name"), args == message.end() ? Json() : *args, std::move(reply));
}

void Bridge::invoke(const std::string& name, Json args, std::shared_ptr<PendingReply> reply) {
  if (args.is_null()) args = Json::object();
  if (name.starts_with("shell:")) {
    if (!operations_(std::string_view(name).substr(6), args, on_main(reply))) {
      reply->answer(std::unexpected("shell operation " + name + " not found"));
    }
    return;
  }
  if (!args.is_object()) return reply->answer(std::unexpected("invalid args for command " + name + ": expected an object"));
  if (!commands_.dispatch(name, std::move(args), on_main(reply))) {
    reply->answer(std::unexpected("command " + name + " not found"));
  }
}

void Bridge::poll(std::shared_ptr<PendingReply> reply) {
  if (held_poll_) held_poll_->answer(Json::array());  // a newer reader takes over
  held_poll_ = std::move(reply);
  if (!subscribed_) {
    subscribed_ = true;  // the first poll only confirms the subscription
    held_poll_->answer(Json::array());
    held_poll_.reset();
    return;
  }
  flush();
}

void Bridge::emit(std::string_view event, const Json& payload) {
  if (!subscribed_) return;  // nobody listens: like any event bus, nothing is kept
  if (queued_.size() >= kMaxQueued) queued_.pop_front();
  queued_.push_back(Json{{"event", std::string(event)}, {"payload", payload}});
  flush();
}

void Bridge::flush() {
  if (!held_poll_ || queued_.empty()) return;
  Json batch = Json::array();
  for (auto& event : queued_) batch.push_back(std::move(event));
  queued_.clear();
  held_poll_->answer(batch);
  held_poll_.reset();
}

void Bridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* bridge = static_cast<Bridge*>(self);
  // A new document starts without listeners; whatever the old one held is dropped.
  bridge->subscribed_ = false;
  bridge->queued_.clear();
  bridge->held_poll_.reset();
}

}  // namespace launcher::shell
