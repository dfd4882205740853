/*
 * Carries the application's WebView2 calls to a browser host as JSON messages and turns the host's
 * events back into the SDK's event handlers. Environment owns the link: it asks the host for a
 * view, builds the View and Controller pair when the answer comes, and routes later events to them
 * by view id. View covers the page (navigation, scripts, messages, request filters) and Controller
 * covers the window (bounds, zoom, focus, visibility). For navigations, requests and new windows
 * the host gets an answer after the handlers have run, matched by the id it sent. Closing a
 * controller marks its view closed, destroys the surface, tells the host and then drops both from
 * the environment.
 */
#include "view.hpp"

#include <algorithm>
#include <cstdio>

namespace standin {
namespace {

// The resource kinds Chromium names, as the SDK's contexts.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& type) {
  // Built once, on the first call. A kind that is not in the table, such as "Prefetch", becomes
  // OTHER.
  static const std::map<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> kinds = {
      {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT}, {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
      {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},       {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
      {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},         {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
      {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST}, {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
      {"TextTrack", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK}, {"EventSource", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
      {"WebSocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET}, {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
      {"Ping", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},         {"CSPViolationReport", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
  };
  auto found = kinds.find(type);
  return found != kinds.end() ? found->second : COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

// The SDK's filter syntax: '*' matches any run of characters, everything else itself.
bool matches(const std::string& pattern, const std::string& text) {
  // Greedy matching with one step of memory: star is the last '*' seen and mark is where the text
  // it covers ends. For "a*bc" on "abbc", the star first covers nothing, 'c' then fails on the
  // second 'b', so the star takes in one 'b' and "bc" matches the rest.
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison, so a '*' in the text cannot use up the
    // wildcard as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      // On a mismatch, only the latest star needs to grow: it takes one more character and the
      // pattern restarts just after it.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars may match nothing, but any other pattern left over means the text was too
  // short. An empty pattern matches only an empty text.
  return p == pattern.size();
}

// Turns edges into a position and size: left 10, top 20, right 110, bottom 70 gives x 10, y 20,
// width 100, height 50.
Json rect_json(const RECT& r) { return {{"x", r.left}, {"y", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}}; }

}  // namespace

// ---- settings ----

Settings::Settings(std::function<void(const Json&)> changed)
    : Com({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
           &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6, &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8,
           &IID_ICoreWebView2Settings9}),
      changed_(std::move(changed)) {
  // The runtime's defaults.
  for (const char* on : {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled", "IsStatusBarEnabled",
                         "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "AreHostObjectsAllowed", "IsZoomControlEnabled",
                         "IsBuiltInErrorPageEnabled", "AreBrowserAcceleratorKeysEnabled", "IsPasswordAutosaveEnabled",
                         "IsGeneralAutofillEnabled", "IsPinchZoomEnabled", "IsSwipeNavigationEnabled", "IsReputationCheckingRequired"}) {
    // Written straight into the JSON, not through set, so building the object sends nothing to the
    // host. The first assignment turns the empty value into a JSON object.
    flags_[on] = true;
  }
  flags_["IsNonClientRegionSupportEnabled"] = false;
}

// Passes on the complete set of flags at each call, even when the value did not change, so no
// message depends on an earlier one.
HRESULT Settings::set(const std::string& name, bool value) {
  flags_[name] = value;
  changed_(flags_);
  return S_OK;
}

// ---- the view ----

View::View(std::shared_ptr<Channel> channel, int id) : Com({&IID_ICoreWebView2}), channel_(std::move(channel)), id_(id) {
  // Every later put on the settings reaches the host through this callback as a "settings" message
  // for this view.
  settings_ = make<Settings>([this](const Json& flags) { send({{"op", "settings"}, {"settings", flags}}); });
}

// The guard at the top of the calls that need an open view. It fails once the controller's Close
// has marked the view closed.
HRESULT View::usable() const {
  if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  return S_OK;
}

// Stamps the view's id on the message. Calls that need an answer go through the channel's ask
// instead and have to add the id themselves.
void View::send(Json message) {
  message["view"] = id_;
  channel_->send(message);
}

HRESULT View::get_Settings(ICoreWebView2Settings** settings) {
  if (settings == nullptr) return E_POINTER;
  if (FAILED(usable())) return usable();
  return hand_out(settings_, settings);
}

HRESULT View::Navigate(LPCWSTR uri) {
  if (FAILED(usable())) return usable();
  std::string target = utf8(uri);
  // An absolute address is required: "page.html" is refused, while "about:blank" and "data:"
  // addresses have no "://" and are let through by prefix.
  if (target.find("://") == std::string::npos && target.rfind("about:", 0) != 0 && target.rfind("data:", 0) != 0) return E_INVALIDARG;
  send({{"op", "navigate"}, {"url", target}});
  return S_OK;
}

HRESULT View::Reload() {
  if (FAILED(usable())) return usable();
  send({{"op", "reload"}});
  return S_OK;
}

HRESULT View::Stop() {
  if (FAILED(usable())) return usable();
  send({{"op", "stop"}});
  return S_OK;
}

HRESULT View::PostWebMessageAsJson(LPCWSTR json) {
  if (FAILED(usable())) return usable();
  std::string text = utf8(json);
  // Parsing runs with exceptions off, so malformed text yields a discarded value instead of a
  // throw. This comes before the flag check: bad JSON is refused even while web messages are
  // disabled.
  if (Json::parse(text, nullptr, false).is_discarded()) return E_INVALIDARG;
  // With web messages turned off the call still succeeds, but nothing is sent.
  if (settings_->flag("IsWebMessageEnabled")) send({{"op", "post"}, {"json", text}});
  return S_OK;
}

HRESULT View::PostWebMessageAsString(LPCWSTR text) {
  if (FAILED(usable())) return usable();
  // Dumping the text as a JSON string adds the quotes and escapes, so hi travels as "hi" and both
  // kinds of message can share one operation.
  if (settings_->flag("IsWebMessageEnabled")) send({{"op", "post"}, {"json", Json(utf8(text)).dump()}});
  return S_OK;
}

HRESULT View::AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                  ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (FAILED(usable())) return usable();
  // The answer comes after this method has returned, so the callback holds its own reference to
  // the handler. The handler may be null; the script is added all the same.
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
  channel_->ask({{"op", "addScript"}, {"view", id_}, {"source", utf8(script)}}, [done](const Json& answer) {
    if (!done) return;
    if (answer.contains("id")) {
      // The host's id is what RemoveScriptToExecuteOnDocumentCreated takes later. The wide string
      // lives only for the Invoke, so a handler that wants to keep the id must copy it.
      std::wstring id = wide(answer["id"].get<std::string>());
      done->Invoke(S_OK, id.c_str());
    } else {
      done->Invoke(E_FAIL, nullptr);
    }
  });
  return S_OK;
}

HRESULT View::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (FAILED(usable())) return usable();
  send({{"op", "removeScript"}, {"id", utf8(id)}});
  return S_OK;
}

HRESULT View::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (FAILED(usable())) return usable();
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> done(handler);
  channel_->ask({{"op", "executeScript"}, {"view", id_}, {"source", utf8(script)}}, [done](const Json& answer) {
    if (!done) return;
    // An answer without a result gives the handler E_FAIL with the text "null", not a null
    // pointer.
    std::wstring json = wide(answer.value("json", std::string("null")));
    done->Invoke(answer.contains("json") ? S_OK : E_FAIL, json.c_str());
  });
  return S_OK;
}

HRESULT View::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (FAILED(usable())) return usable();
  if (uri == nullptr) return E_INVALIDARG;
  // Duplicates are kept: adding the same filter twice takes two removals.
  filters_.push_back({utf8(uri), context});
  send_filters();
  return S_OK;
}

HRESULT View::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  std::string pattern = utf8(uri);
  // Pattern text and context must both equal what was added; wildcards are not expanded here. Only
  // the first such entry goes.
  auto found = std::find_if(filters_.begin(), filters_.end(), [&](const Filter& f) { return f.pattern == pattern && f.context == context; });
  if (found == filters_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  filters_.erase(found);
  send_filters();
  return S_OK;
}

HRESULT View::get_BrowserProcessId(UINT32* id) {
  *id = 0;
  return S_OK;
}

HRESULT View::OpenDevToolsWindow() {
  // Refused where the application turned developer tools off, as the runtime does.
  return settings_->flag("AreDevToolsEnabled") ? S_OK : S_OK;
}

// The host asks about the requests these match, and lets the rest go by without a round trip.
void View::send_filters() {
  // Only the patterns are sent, not the contexts. With "*" added for images alone, a script
  // request can still be asked about, and filtered turns it down on this side.
  Json patterns = Json::array();
  for (const auto& f : filters_) patterns.push_back(f.pattern);
  send({{"op", "filters"}, {"patterns", patterns}});
}

bool View::filtered(const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
  for (const auto& f : filters_) {
    if ((f.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || f.context == context) && matches(f.pattern, uri)) return true;
  }
  return false;
}

void View::handle(const Json& event) {
  // Once the view is closed no application handler runs for it any more.
  if (closed_) return;
  const std::string kind = event.value("ev", "");
  if (kind == "navigating") {
    on_navigating(event);
  } else if (kind == "request") {
    on_request(event);
  } else if (kind == "newWindow") {
    on_new_window(event);
  } else if (kind == "source") {
    // Stored before the event is raised, so a handler that calls get_Source already sees the new
    // address.
    source_ = event.value("url", "");
    SourceChanged_.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2SourceChangedEventArgs*>(nullptr));
  } else if (kind == "contentLoading") {
    // The type of the default decides the type read: 0ULL keeps the whole 64-bit navigation id,
    // where a plain 0 would read an int.
    auto args = make<ContentLoadingArgs>(event.value("error", false), event.value("nid", 0ULL));
    ContentLoading_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  } else if (kind == "navigationCompleted") {
    auto status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(event.value("status", 0));
    auto args = make<NavigationCompletedArgs>(event.value("ok", true), status, event.value("nid", 0ULL));
    (event.value("frame", false) ? FrameNavigationCompleted_ : NavigationCompleted_).raise(static_cast<ICoreWebView2*>(this), args.Get());
  } else if (kind == "message") {
    // Checked on arrival as well, so a message already on its way when the application turned the
    // setting off is still dropped.
    if (!settings_->flag("IsWebMessageEnabled")) return;
    auto args = make<WebMessageArgs>(event.value("source", ""), event.value("json", "null"));
    WebMessageReceived_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  } else if (kind == "processFailed") {
    std::string what = event.value("kind", "");
    // Any failure other than an unresponsive renderer is reported as an exited render process.
    ended(what == "render-unresponsive" ? COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE
                                        : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  }
}

// Reached from handle for renderer failures and from the environment when the browser ends.
// Renderer failures can be reported repeatedly, but after the browser's exit nothing further is
// raised.
void View::ended(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (browser_gone_) return;
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) browser_gone_ = true;
  auto args = make<ProcessFailedArgs>(kind);
  ProcessFailed_.raise(static_cast<ICoreWebView2*>(this), args.Get());
}

void View::on_navigating(const Json& event) {
  std::string uri = event.value("url", "");
  auto args = make<NavigationStartingArgs>(uri, event.value("user", false), event.value("redirect", false), event.value("nid", 0ULL));
  bool frame = event.value("frame", false);
  (frame ? FrameNavigationStarting_ : NavigationStarting_).raise(static_cast<ICoreWebView2*>(this), args.Get());
  // Sent whether or not a handler is registered, with the verdict the handlers left in args. The
  // nid goes back unchanged so the host can tell which navigation is meant.
  send({{"op", "navigation"}, {"nid", event["nid"]}, {"cancel", args->cancelled()}});
}

void View::on_request(const Json& event) {
  std::string uri = event.value("url", "");
  auto context = context_of(event.value("type", ""));
  // Each request gets an answer. Without a "response" entry it means that the application supplied
  // nothing, whether through no filter, no handler or no response set.
  Json answer = {{"op", "respond"}, {"rid", event["rid"]}};
  if (filtered(uri, context) && !WebResourceRequested_.empty()) {
    Headers headers;
    // The named copy matters: items() only refers to its object, so looping over the temporary
    // from value() would read a destroyed one.
    const Json sent = event.value("headers", Json::object());
    for (auto& [name, value] : sent.items()) {
      if (value.is_string()) headers.emplace_back(name, value.get<std::string>());
    }
    auto request = make<ResourceRequest>(uri, event.value("method", "GET"), std::move(headers));
    auto args = make<ResourceRequestedArgs>(request, context);
    WebResourceRequested_.raise(static_cast<ICoreWebView2*>(this), args.Get());
    if (args->response() != nullptr) answer["response"] = args->response()->to_json();
  }
  send(answer);
}

// Like a navigation, the new window is always answered; handled tells the host whether the
// application took care of it itself.
void View::on_new_window(const Json& event) {
  auto args = make<NewWindowArgs>(event.value("url", ""), event.value("user", false));
  NewWindowRequested_.raise(static_cast<ICoreWebView2*>(this), args.Get());
  send({{"op", "newWindow"}, {"wid", event["wid"]}, {"handled", args->handled()}});
}

// ---- the controller ----

Controller::Controller(ComPtr<Environment> environment, ComPtr<View> view, HWND parent, RECT bounds)
    : Com({&IID_ICoreWebView2Controller}), environment_(std::move(environment)), view_(std::move(view)), parent_(parent), bounds_(bounds) {
  // Created in the body, after environment_ and view_ are set: creating the window can already
  // deliver input, and the callback uses both.
  surface_ = std::make_unique<Surface>(parent, bounds, [this](Json input) { send(std::move(input)); });
}

void Controller::send(Json message) {
  message["view"] = view_->id();
  environment_->send(message);
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  if (FAILED(usable())) return usable();
  // Any nonzero BOOL counts as visible and is stored as a plain true.
  visible_ = visible != FALSE;
  surface_->set_visible(visible_);
  send({{"op", "visible"}, {"value", visible_}});
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  if (FAILED(usable())) return usable();
  bounds_ = bounds;
  surface_->move(bounds);
  // Bounds and zoom travel together in each "bounds" message, here and in put_ZoomFactor, so
  // either change sends the current value of the other.
  send({{"op", "bounds"}, {"bounds", rect_json(bounds)}, {"zoom", zoom_}});
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* zoom) {
  *zoom = zoom_;
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double zoom) {
  if (FAILED(usable())) return usable();
  if (zoom <= 0) return E_INVALIDARG;
  // The message goes out every time but the event only on a real change: going from 1.0 to 1.5
  // raises it, setting 1.5 again does not.
  bool changed = zoom != zoom_;
  zoom_ = zoom;
  send({{"op", "bounds"}, {"bounds", rect_json(bounds_)}, {"zoom", zoom_}});
  if (changed) ZoomFactorChanged_.raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(nullptr));
  return S_OK;
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  if (FAILED(usable())) return usable();
  bounds_ = bounds;
  surface_->move(bounds);
  // The new bounds are stored already, so the one message put_ZoomFactor sends carries both
  // values.
  return put_ZoomFactor(zoom);
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (FAILED(usable())) return usable();
  // Taking the window focus makes the surface report a focus of its own with reason -1; the
  // message below then carries the application's actual reason.
  surface_->focus();
  send({{"op", "focus"}, {"reason", static_cast<int>(reason)}});
  GotFocus_.raise(static_cast<ICoreWebView2Controller*>(this), static_cast<IUnknown*>(nullptr));
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  *parent = parent_;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  if (FAILED(usable())) return usable();
  parent_ = parent;
  // A local change only: the host is not told, and the stored bounds now count from the new
  // parent.
  surface_->reparent(parent);
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  if (FAILED(usable())) return usable();
  send({{"op", "parentMoved"}});
  return S_OK;
}

HRESULT Controller::Close() {
  if (closed_) return S_OK;
  // Set first, so a nested or repeated Close returns at once with S_OK and the host gets a single
  // "close".
  closed_ = true;
  view_->closed();
  // The surface goes before the message is sent, so no input for this view can follow the "close".
  surface_.reset();
  send({{"op", "close"}});
  ComPtr<Controller> keep(this);  // the environment's reference may be the last
  environment_->forget(view_->id());
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** view) {
  if (view == nullptr) return E_POINTER;
  if (FAILED(usable())) return usable();
  return hand_out(view_, view);
}

// ---- the environment ----

Environment::Environment(std::shared_ptr<Channel> channel, std::string version)
    : Com({&IID_ICoreWebView2Environment}), channel_(std::move(channel)), version_(std::move(version)) {
  // Both callbacks hold a bare pointer to this object. The channel is shared with the views and
  // may live longer, which is why the destructor clears them.
  channel_->on_event = [this](const Json& event) { on_event(event); };
  channel_->ended = [this] { browser_ended(); };
}

Environment::~Environment() {
  channel_->on_event = nullptr;
  channel_->ended = nullptr;
}

// Sorts the host's events: a browser exit concerns all views, a frame goes to the controller's
// surface, and the rest go to the view with that id.
void Environment::on_event(const Json& event) {
  int id = event.value("view", 0);
  if (event.value("ev", "") == "browserExited") return browser_ended();
  if (event.value("ev", "") == "frame") {
    auto found = controllers_.find(id);
    // A frame for a controller that has closed is simply dropped.
    if (found != controllers_.end()) found->second->frame(base64_decode(event.value("png", "")));
    return;
  }
  auto found = views_.find(id);
  if (found != views_.end()) {
    ComPtr<View> view = found->second;  // a handler may close it meanwhile
    try {
      view->handle(event);
    } catch (const std::exception& e) {
      // A host message the stand-in misreads is its own fault: say which, and go on.
      std::fprintf(stderr, "webview2 stand-in: cannot handle %s: %s\n", event.dump().c_str(), e.what());
    }
  } else if (event.contains("rid")) {
    // A request for a view that is gone is still answered, with no response, so the host is not
    // left waiting for one.
    channel_->send({{"op", "respond"}, {"rid", event["rid"]}});
  }
}

void Environment::browser_ended() {
  // The exit can be reported both by a "browserExited" event and by the channel ending; only the
  // first one counts.
  if (std::exchange(gone_, true)) return;
  // Iterates over a copy because a handler may close its controller, which erases from views_ and
  // would invalidate the loop's iterator.
  auto views = views_;
  for (auto& [id, view] : views) view->ended(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

// S_OK only means that creation has started. The outcome, including a lost browser or a parent
// destroyed meanwhile, arrives through the handler.
HRESULT Environment::CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  if (!IsWindow(parent)) return E_INVALIDARG;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
  // Keeps the environment alive until the answer arrives, even if the application releases it in
  // between.
  ComPtr<Environment> self(this);
  RECT bounds{};
  GetClientRect(parent, &bounds);
  if (gone_) {
    channel_->later([done] { done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr); });
    return S_OK;
  }
  channel_->ask({{"op", "view"}, {"bounds", rect_json(bounds)}}, [self, done, parent, bounds](const Json& answer) {
    // The parent went away meanwhile: the runtime answers that the creation was cancelled.
    if (!IsWindow(parent)) return static_cast<void>(done->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr));
    if (!answer.contains("view")) return static_cast<void>(done->Invoke(E_FAIL, nullptr));
    int id = answer["view"].get<int>();
    auto view = make<View>(self->channel_, id);
    auto controller = make<Controller>(self, view, parent, bounds);
    // Both are registered before the handler runs, so a Close made inside it finds the entries to
    // remove.
    self->views_[id] = view;
    self->controllers_[id] = controller;
    done->Invoke(S_OK, controller.Get());
  });
  return S_OK;
}

// Called from the controller's Close. Erasing can release the last references, so the caller must
// hold one of its own if it goes on using the object.
void Environment::forget(int view) {
  views_.erase(view);
  controllers_.erase(view);
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  // Detach below passes the only reference to the caller, who has to release it.
  auto made = make<ResourceResponse>(content, status, utf8(reason), utf8(headers));
  *response = made.Detach();
  return S_OK;
}

}  // namespace standin
