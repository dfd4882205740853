/*
 * Declares the four COM objects an application holds and the state behind them. An Environment
 * keeps each View and Controller in maps by view id, and a Controller points back to its
 * Environment; that cycle keeps them alive until Close removes the entries. Controller owns the
 * Surface and marks its View closed, while View owns its Settings and the request filters. Events
 * are plain lists of handlers: the macro writes the add and remove methods, and view.cpp raises
 * the lists when the host reports something.
 */
#pragma once
// The environment, controller and view of the stand-in: each call becomes a message to the
// browser host; each host event is raised to the application's handlers on the UI thread.
#include "args.hpp"
#include "surface.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

// add_X and remove_X of an event, kept in the member X_ (a Handlers list).
#define STANDIN_EVENT(Name, Handler)                                                                 \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return Name##_.add(handler, token);                                                            \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override { return Name##_.remove(token); }

namespace standin {

// Named early because Controller holds a pointer to an Environment, which is defined after it.
class Environment;
class Controller;

// Holds the settings as one JSON object keyed by the SDK's property names. The getters, the
// setters and the view's own checks all go through those names, and each setter hands the complete
// object to the callback.
class Settings final : public Com<ICoreWebView2Settings9Stub> {
 public:
  // Fills in the defaults without calling changed; the callback first runs when a setter is used.
  explicit Settings(std::function<void(const Json&)> changed);
// The property name serves both as the method suffix and, turned into a string, as the key.
// STANDIN_FLAG(IsScriptEnabled) makes get_IsScriptEnabled and put_IsScriptEnabled, which read and
// write flags_["IsScriptEnabled"].
#define STANDIN_FLAG(Name)                                                          \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { return give(value, flag(#Name)); } \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override { return set(#Name, value != FALSE); }
  // A name added here also needs a default in the constructor; without one, flag reads it as false
  // until the application sets it.
  STANDIN_FLAG(IsScriptEnabled)
  STANDIN_FLAG(IsWebMessageEnabled)
  STANDIN_FLAG(AreDefaultScriptDialogsEnabled)
  STANDIN_FLAG(IsStatusBarEnabled)
  STANDIN_FLAG(AreDevToolsEnabled)
  STANDIN_FLAG(AreDefaultContextMenusEnabled)
  STANDIN_FLAG(AreHostObjectsAllowed)
  STANDIN_FLAG(IsZoomControlEnabled)
  STANDIN_FLAG(IsBuiltInErrorPageEnabled)
  STANDIN_FLAG(AreBrowserAcceleratorKeysEnabled)
  STANDIN_FLAG(IsPasswordAutosaveEnabled)
  STANDIN_FLAG(IsGeneralAutofillEnabled)
  STANDIN_FLAG(IsPinchZoomEnabled)
  STANDIN_FLAG(IsSwipeNavigationEnabled)
  STANDIN_FLAG(IsReputationCheckingRequired)
  STANDIN_FLAG(IsNonClientRegionSupportEnabled)
#undef STANDIN_FLAG
  bool flag(const std::string& name) const { return flags_.value(name, false); }

 private:
  // Does the work for all the put methods: stores the value, then reports the whole object.
  HRESULT set(const std::string& name, bool value);
  // A JSON object of booleans, sent to the host as it stands.
  Json flags_;
  std::function<void(const Json&)> changed_;
};

// The page side of a view. Calls check that the view is open and then become messages stamped with
// its id; host events enter through handle and leave through the handler lists. It does not close
// itself: the Controller does that by calling closed.
class View final : public Com<ICoreWebView2Stub> {
 public:
  View(std::shared_ptr<Channel> channel, int id);
  // Entry point for all host events except frames and the browser's exit, which the Environment
  // deals with. It may throw when a field has an unexpected type; the Environment catches that and
  // logs the event.
  void handle(const Json& event);
  // Only sets the flag. The "close" message and the removal from the environment are left to the
  // Controller.
  void closed() { closed_ = true; }
  // Raises ProcessFailed for a lost renderer or browser. Once the browser itself is reported gone,
  // further calls do nothing.
  void ended(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  int id() const { return id_; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  // Gives the address from the last "source" event, so it is empty until the first one and does
  // not change with the Navigate call itself.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return give(uri, source_); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  // The handler receives the script's id, which the Remove method below needs to take the script
  // out again.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  // Patterns may hold '*'. A filter alone changes nothing for the page: a WebResourceRequested
  // handler must be registered as well.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;

  // Each line needs a member of the same name with a trailing underscore, declared below with the
  // same handler type.
  STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STANDIN_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  STANDIN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  STANDIN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  STANDIN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  STANDIN_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)

 private:
  // One registered request filter. Both fields identify it on removal, while for matching the ALL
  // context accepts every kind of request.
  struct Filter {
    std::string pattern;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  };
  // Tells an open view from a closed one; the losing of the browser process does not change its
  // result.
  HRESULT usable() const;
  void send(Json message);
  void on_navigating(const Json& event);
  void on_request(const Json& event);
  void on_new_window(const Json& event);
  // True if at least one filter fits both address and kind, so the order of the filters does not
  // matter.
  bool filtered(const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;
  void send_filters();

  // Shared with the environment and the other views, so it stays valid while any of them lives.
  std::shared_ptr<Channel> channel_;
  // The host's number for this view, also its key in the environment's maps. It is never changed.
  int id_;
  ComPtr<Settings> settings_;
  // In the order they were added, duplicates included. The host gets the patterns again after
  // every change.
  std::vector<Filter> filters_;
  std::string source_;
  bool closed_ = false;
  // Set when the browser's exit has been reported; unlike closed_, it only silences ProcessFailed.
  bool browser_gone_ = false;
  Handlers<ICoreWebView2NavigationStartingEventHandler> NavigationStarting_, FrameNavigationStarting_;
  Handlers<ICoreWebView2ContentLoadingEventHandler> ContentLoading_;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> NavigationCompleted_, FrameNavigationCompleted_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> WebMessageReceived_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> NewWindowRequested_;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> PermissionRequested_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> ProcessFailed_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> WebResourceRequested_;
  Handlers<ICoreWebView2SourceChangedEventHandler> SourceChanged_;
  Handlers<ICoreWebView2HistoryChangedEventHandler> HistoryChanged_;
  Handlers<ICoreWebView2DocumentTitleChangedEventHandler> DocumentTitleChanged_;
  Handlers<ICoreWebView2ScriptDialogOpeningEventHandler> ScriptDialogOpening_;
  Handlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> ContainsFullScreenElementChanged_;
  Handlers<ICoreWebView2WindowCloseRequestedEventHandler> WindowCloseRequested_;
};

// The window side of a view: bounds, zoom, visibility, focus and parent. A setter updates the
// local copy and the surface, then usually tells the host, while the getters answer from the local
// copy without asking it.
class Controller final : public Com<ICoreWebView2ControllerStub> {
 public:
  Controller(ComPtr<Environment> environment, ComPtr<View> view, HWND parent, RECT bounds);
  // Sends nothing to the host. Ending the view there is the job of Close, which must run first.
  ~Controller() override = default;
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return give(visible, visible_); }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
  // Changes both at once, so the host gets one message instead of a step with the new bounds and
  // the old zoom.
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  // May be called again without harm. It is also what breaks the reference cycle with the
  // environment.
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
  STANDIN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
  STANDIN_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
  STANDIN_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
  STANDIN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)
  void frame(const std::string& png) { if (surface_) surface_->show(png); }

 private:
  // Setters check this before they touch surface_, which is null once the controller has closed.
  HRESULT usable() const { return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK; }
  void send(Json message);
  ComPtr<Environment> environment_;  // kept while the controller is open: its events come through it
  ComPtr<View> view_;
  // Null after Close, so a frame arriving then is ignored. Declared after view_ and environment_,
  // it is destroyed before them, as its input callback uses both.
  std::unique_ptr<Surface> surface_;
  HWND parent_;
  // Edges rather than a size, in the parent's client coordinates. They start as the parent's whole
  // client area at the time of creation.
  RECT bounds_;
  // Kept above zero: put_ZoomFactor refuses zero and negative values before storing them.
  double zoom_ = 1.0;
  // Starts true because the surface's window is created visible.
  bool visible_ = true;
  bool closed_ = false;
  Handlers<ICoreWebView2ZoomFactorChangedEventHandler> ZoomFactorChanged_;
  Handlers<ICoreWebView2MoveFocusRequestedEventHandler> MoveFocusRequested_;
  Handlers<ICoreWebView2FocusChangedEventHandler> GotFocus_, LostFocus_;
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> AcceleratorKeyPressed_;
};

// The root object: it creates the views, sorts the host's events to them and reports the end of
// the browser to each. It also holds the references that keep controllers alive while the
// application keeps none.
class Environment final : public Com<ICoreWebView2EnvironmentStub> {
 public:
  Environment(std::shared_ptr<Channel> channel, std::string version);
  // Detaches its callbacks from the channel, which other objects may still hold.
  ~Environment() override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override { return give(version, version_); }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler* handler,
                                                           EventRegistrationToken* token) override {
    return versions_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override { return versions_.remove(token); }
  // Drops both map entries for a view; an id that is not there is ignored.
  void forget(int view);
  // The controllers' way to the host, as they hold no channel of their own.
  void send(const Json& message) { channel_->send(message); }
  void browser_ended();

 private:
  void on_event(const Json& event);
  std::shared_ptr<Channel> channel_;
  std::string version_;
  // Held until the controller closes: the host's events for them come through here.
  std::map<int, ComPtr<View>> views_;
  // Has the same keys as views_: entries are added together when a view is created and erased
  // together in forget.
  std::map<int, ComPtr<Controller>> controllers_;
  // Set once when the browser ends and never cleared; from then on new controllers are refused
  // through their handler.
  bool gone_ = false;
  Handlers<ICoreWebView2NewBrowserVersionAvailableEventHandler> versions_;
  friend class Controller;
};

}  // namespace standin
