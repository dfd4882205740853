#include "shell/common/bridge_script.hpp"

#include "base/json.hpp"

namespace launcher::shell {
namespace {

// Wire: every message is the JSON text {key, origin, kind, ...}; every answer the JSON text
// {"ok": value} or {"error": value}. Events come back through a held "events" call.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
__TRANSPORT__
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

// `post(text)` answers a promise of the reply's text. WebKit replies to a message itself.
constexpr std::string_view kWebKitTransport = R"JS(  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.duskhollow;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);)JS";

// WebView2's messages have no reply: each carries a number, "<n>\n<text>", and its answer comes
// back as the message {id: n, text}.
constexpr std::string_view kWebView2Transport = R"JS(  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const postRaw = webview.postMessage.bind(webview);
  const waiting = new Map();
  let next = 0;
  webview.addEventListener('message', (event) => {
    const answer = event.data;
    if (!answer || typeof answer.id !== 'number' || !waiting.has(answer.id)) return;
    const resolve = waiting.get(answer.id);
    waiting.delete(answer.id);
    resolve(answer.text);
  });
  const post = (text) => new Promise((resolve) => {
    next += 1;
    waiting.set(next, resolve);
    postRaw(next + '\n' + text);
  });)JS";

}  // namespace

std::string bridge_script(std::string_view key, BridgeTransport transport) {
  std::string script(kScript);
  script.replace(script.find("__TRANSPORT__"), 13,
                 transport == BridgeTransport::WebView2 ? kWebView2Transport : kWebKitTransport);
  script.replace(script.find("__KEY__"), 7, Json(std::string(key)).dump());
  return script;
}

}  // namespace launcher::shell
