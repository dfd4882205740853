/*
 * Builds the JavaScript that gives the page its invoke() and listen() calls and carries them to
 * the launcher. kScript is the common body; the transport put into it supplies post(), which takes
 * a message's text and returns a promise of the answer's text. send() wraps each call in the
 * envelope that BridgeProtocol::receive() reads, then returns the answer's "ok" or throws its
 * "error". The first listen() sends an "events" call and resolves once that is answered. From then
 * on poll() sends the next such call as soon as a batch has been delivered, so that events have a
 * waiting call to return through.
 */
#include "shell/common/bridge_script.hpp"

#include "base/json.hpp"

namespace launcher::shell {
namespace {

// Wire: every message is the JSON text {key, origin, document, kind, ...}; every answer the JSON
// text {"ok": value} or {"error": value}. Events come back through a held "events" call.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  // WebView2 runs it in every frame: only the main frame's document gets the host.
  if (window !== window.top) return;
  // Taken now, before any page script runs: a page that later replaces JSON, Promise or
  // Object.prototype must not see the key on its way out.
  const { apply } = Reflect;
  const { stringify, parse } = JSON;
  const { hasOwn, freeze, defineProperty } = Object;
  const PromiseType = Promise;
  const then = Promise.prototype.then;
  const rejected = Promise.reject;
  const MapType = Map;
  const { get: mapGet, set: mapSet, has: mapHas, delete: mapDelete } = Map.prototype;
  const SetType = Set;
  const { add: setAdd, delete: setDelete } = Set.prototype;
  const arrayFrom = Array.from;
  const text = String;
  const report = console.error;
  // This document's own name: answers carry it back, and a reload's new document, which numbers
  // its calls from 1 again, never takes an answer meant for the old one.
  const documentName = crypto.randomUUID ? crypto.randomUUID() : text(Math.random()).slice(2) + '-' + text(Date.now());
__TRANSPORT__
  const key = __KEY__;
  const origin = location.origin;

  // A prototype-less message: no setter or toJSON of the page's is ever called with it.
  const send = (kind, name, args) => {
    const message = { __proto__: null, key, origin, document: documentName, kind, name, args };
    return apply(then, post(stringify(message)), [(reply) => {
      const answer = parse(reply);
      if (hasOwn(answer, 'error')) throw answer.error;
      return answer.ok;
    }]);
  };

  const listeners = new MapType();
  const deliver = (batch) => {
    for (let i = 0; i < batch.length; i++) {
      const { event, payload } = batch[i];
      const handlers = apply(mapGet, listeners, [event]);
      if (!handlers) continue;
      const current = apply(arrayFrom, undefined, [handlers]);
      for (let j = 0; j < current.length; j++) {
        try { current[j]({ event, payload }); } catch (error) { apply(report, console, [error]); }
      }
    }
  };
  const poll = () => apply(then, send('events'), [(batch) => { deliver(batch); poll(); }, () => {}]);
  let subscribed = null;
  const subscribe = () => {
    if (!subscribed) {
      subscribed = apply(then, send('events'), [
        (batch) => { deliver(batch); poll(); },
        (error) => { subscribed = null; throw error; }]);
    }
    return subscribed;
  };

  function invoke(name, args) {
    try {
      return send('invoke', text(name), args === undefined ? null : args);
    } catch (error) {
      return apply(rejected, PromiseType, [text(error)]);
    }
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return apply(rejected, PromiseType, ['listen: the handler must be a function']);
    const name = text(event);
    if (!apply(mapHas, listeners, [name])) apply(mapSet, listeners, [name, new SetType()]);
    const entry = (e) => handler(e);
    apply(setAdd, apply(mapGet, listeners, [name]), [entry]);
    return apply(then, subscribe(), [() => () => { apply(setDelete, apply(mapGet, listeners, [name]), [entry]); }]);
  }

  defineProperty(window, '__LAUNCHER_HOST__', {
    value: freeze({ invoke, listen }), enumerable: false, configurable: false, writable: false
  });
})();
)JS";

// `post(text)`: a promise of the reply's text. WebKit's handler answers each message itself, its
// text as the message of the promise's rejection (an Error's own `message`); a fulfilment means
// the launcher sent no answer.
constexpr std::string_view kWebKitTransport = R"JS(  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.duskhollow;
  if (!channel) return;
  const postMessage = channel.postMessage;
  const post = (message) => apply(then, apply(postMessage, channel, [message]), [
    () => { throw 'bridge: the launcher sent no answer'; },
    (answer) => {
      if (answer === null || typeof answer !== 'object' || !hasOwn(answer, 'message')) throw answer;
      return answer.message;
    }]);)JS";

// WebView2's messages have no reply: each carries a number, "<n>\n<text>", and its answer comes
// back as the web message {id: n, document, text}, to this document only.
constexpr std::string_view kWebView2Transport = R"JS(  const webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  const postMessage = webview.postMessage;
  const waiting = new MapType();
  let sent = 0;
  apply(webview.addEventListener, webview, ['message', (event) => {
    const answer = event.data;
    if (!answer || answer.document !== documentName || typeof answer.id !== 'number' ||
        !apply(mapHas, waiting, [answer.id])) return;
    const resolve = apply(mapGet, waiting, [answer.id]);
    apply(mapDelete, waiting, [answer.id]);
    resolve(answer.text);
  }]);
  const post = (message) => new PromiseType((resolve) => {
    sent += 1;
    apply(mapSet, waiting, [sent, resolve]);
    apply(postMessage, webview, [text(sent) + '\n' + message]);
  });)JS";

}  // namespace

// Fills the two placeholders of kScript and returns the finished text. The transport's code runs
// before the key's line and returns early when the view offers no message channel, so
// window.__LAUNCHER_HOST__ is then not defined. The WebKit transport spells out the handler name
// that kMessageHandler also holds: change both together, or the script finds no channel. The
// envelope's field names are shared in the same way with BridgeProtocol::receive(), and "ok" and
// "error" with PendingReply::answer().
std::string bridge_script(std::string_view key, BridgeTransport transport) {
  std::string script(kScript);
  // 13 is the length of "__TRANSPORT__" and 7, below, that of "__KEY__". A renamed placeholder
  // needs its new length here, or replace() cuts too much or too little of the script. If find()
  // finds nothing, replace() throws std::out_of_range.
  script.replace(script.find("__TRANSPORT__"), 13,
                 transport == BridgeTransport::WebView2 ? kWebView2Transport : kWebKitTransport);
  // dump() writes the key as a quoted and escaped string, which JavaScript reads as a literal: a
  // key ab12 gives const key = "ab12"; in the script. Pasted in without the quotes, it would be
  // read as code.
  script.replace(script.find("__KEY__"), 7, Json(std::string(key)).dump());
  return script;
}

}  // namespace launcher::shell
