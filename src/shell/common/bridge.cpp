/*
 * Answers the messages a page sends to the launcher and carries events back to it. receive()
 * stamps each reply with the current document count, checks the caller, then hands the message to
 * invoke() or poll(). Answers of commands and shell operations come back through on_main(), and
 * are dropped if the count has moved on since. Events wait in queued_ until flush() finds a held
 * poll to carry them.
 */
#include "shell/common/bridge.hpp"

#include <cstdio>
#include <random>
#include <utility>

#include "base/log.hpp"
#include "shell/common/origin.hpp"

namespace launcher::shell {
namespace {

// A page that stops reading events must not make the launcher hoard them.
constexpr std::size_t kMaxQueued = 4096;

// 128 bits from the system's random source, written as a UUID.
std::string random_key() {
  std::random_device random;
  // Four 32-bit draws fill 8+4+4+4+12 hex digits; four dashes and the closing NUL make it 37.
  char key[37];
  unsigned parts[4] = {random(), random(), random(), random()};
  std::snprintf(key, sizeof key, "%08x-%04x-%04x-%04x-%04x%08x", parts[0], parts[1] >> 16, parts[1] & 0xffff,
                parts[2] >> 16, parts[2] & 0xffff, parts[3]);
  return key;
}

std::string text_field(const Json& message, const char* name) {
  auto it = message.find(name);
  return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void PendingReply::answer(const CommandResult& result) {
  if (std::exchange(answered_, true)) return;
  if (documents_ && documents_->load() != seen_in_) return;  // nobody waits for it any more
  Json envelope = Json::object();
  if (result) {
    envelope["ok"] = *result;
  } else {
    envelope["error"] = result.error();
  }
  // Invalid UTF-8 in a value becomes U+FFFD; the default error handler would throw and leave the
  // call without an answer.
  deliver(envelope.dump(-1, ' ', false, Json::error_handler_t::replace));
}

BridgeProtocol::BridgeProtocol(CommandTable& commands, ShellOperation operations, RunOnMain run_on_main)
    : commands_(commands), operations_(std::move(operations)), run_on_main_(std::move(run_on_main)), key_(random_key()) {}

Reply BridgeProtocol::on_main(std::shared_ptr<PendingReply> reply) {
  // Copies the runner instead of keeping `this`, so a late answer does not need the protocol. The
  // call moves the reply out, so a Reply may be called only once.
  return [run = run_on_main_, reply = std::move(reply)](CommandResult result) mutable {
    run([reply = std::move(reply), result = std::move(result)] { reply->answer(result); });
  };
}

void BridgeProtocol::receive(std::string_view text, std::string_view view_uri, std::shared_ptr<PendingReply> reply) {
  reply->documents_ = documents_;
  reply->seen_in_ = documents_->load();
  auto message = parse_json(text);
  if (!message || !message->is_object()) return reply->answer(std::unexpected(std::string("bridge: malformed message")));
  // Read before the checks below, so that a refusal too carries the document name the script
  // matches on.
  reply->document_ = text_field(*message, "document");
  std::string origin = text_field(*message, "origin");
  std::string key = text_field(*message, "key");
  if (!call_allowed({view_uri, origin, key}, key_)) {
    log::warn("bridge: refused a call from " + (origin.empty() ? std::string("an unknown origin") : origin));
    return reply->answer(std::unexpected(std::string("bridge: refused")));
  }
  std::string kind = text_field(*message, "kind");
  if (kind == "events") return poll(std::move(reply));
  if (kind != "invoke") return reply->answer(std::unexpected(std::string("bridge: malformed message")));
  auto args = message->find("args");
  invoke(text_field(*message, "name"), args == message->end() ? Json() : std::move(*args), std::move(reply));
}

void BridgeProtocol::invoke(const std::string& name, Json args, std::shared_ptr<PendingReply> reply) {
  if (args.is_null()) args = Json::object();
  if (name.starts_with("shell:")) {
    // "shell:app.version" is looked up as "app.version". on_main() gets a copy of the reply, which
    // leaves one here to answer an unknown name.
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

void BridgeProtocol::poll(std::shared_ptr<PendingReply> reply) {
  if (held_poll_) held_poll_->answer(Json::array());  // a newer reader takes over
  held_poll_ = std::move(reply);
  if (!subscribed_) {
    subscribed_ = true;  // the first poll only confirms the subscription
    log::info("bridge: the page listens for events");
    // The empty batch lets the page's listen() resolve at once. Events emitted before its next
    // poll are queued, as subscribed_ is already set.
    held_poll_->answer(Json::array());
    held_poll_.reset();
    return;
  }
  flush();
}

void BridgeProtocol::emit(std::string_view event, const Json& payload) {
  if (!subscribed_) return;  // nobody listens: like any event bus, nothing is kept
  if (queued_.size() >= kMaxQueued) queued_.pop_front();
  queued_.push_back(Json{{"event", std::string(event)}, {"payload", payload}});
  flush();
}

void BridgeProtocol::flush() {
  // Called when a poll arrives and when an event does: whichever comes first waits for the other.
  if (!held_poll_ || queued_.empty()) return;
  Json batch = Json::array();
  for (auto& event : queued_) batch.push_back(std::move(event));
  queued_.clear();
  held_poll_->answer(batch);
  held_poll_.reset();
}

void BridgeProtocol::new_document() {
  // Must come before the new document's first message: one stamped with the old count would lose
  // its answer.
  documents_->fetch_add(1);
  subscribed_ = false;
  queued_.clear();
  held_poll_.reset();
}

}  // namespace launcher::shell
