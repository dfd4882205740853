#include "shell/common/bridge_script.hpp"

#include "base/json.hpp"

namespace launcher::shell {
namespace {

// Wire: every message is the JSON text {key, origin, kind, ...}; every answer the JSON text
// {"ok": value} or {"error": value}. Events come back through a held "events" call.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.duskhollow;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const key = __KEY__;
  const own = (object, name) => Object.prototype.hasOwnProperty.call(object, name);

  const send = (message) =>
    post(JSON.stringify(Object.assign({ key, origin: location.origin }, message))).then((text) => {
      const answer = JSON.parse(text);
      if (own(answer, 'error')) throw answer.error;
      return answer.ok;
    });

  const listeners = new Map();
  const deliver = (batch) => {
    for (const { event, payload } of batch) {
      for (const handler of Array.from(listeners.get(event) || [])) {
        try { handler({ event, payload }); } catch (error) { console.error(error); }
      }
    }
  };
  const poll = () => send({ kind: 'events' }).then((batch) => { deliver(batch); poll(); }, () => {});
  let subscribed = null;
  const subscribe = () => {
    if (!subscribed) {
      subscribed = send({ kind: 'events' }).then(
        (batch) => { deliver(batch); poll(); },
        (error) => { subscribed = null; throw error; });
    }
    return subscribed;
  };

  function invoke(name, args) {
    try {
      return send({ kind: 'invoke', name: String(name), args: args === undefined ? null : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen: the handler must be a function');
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (e) => handler(e);
    listeners.get(name).add(entry);
    return subscribe().then(() => () => { listeners.get(name).delete(entry); });
  }

  Object.defineProperty(window, '__LAUNCHER_HOST__', {
    value: Object.freeze({ invoke, listen }), enumerable: false, configurable: false, writable: false
  });
})();
)JS";

}  // namespace

std::string bridge_script(std::string_view key) {
  std::string script(kScript);
  script.replace(script.find("__KEY__"), 7, Json(std::string(key)).dump());
  return script;
}

}  // namespace launcher::shell
