/*
 * Checks the WebView2 loader and runtime, builds the view in asynchronous steps, and answers the
 * page's requests from inside the program. Control runs from create() through start(),
 * on_environment() and on_controller() to configure(), whose last step installs the bridge script
 * and then navigates to the start page. A failure before the environment call is accepted is
 * returned to the caller, and a later one goes to the `failed` event. The attempt number ties each
 * completion to the start that asked for it, so close() and recreate() can leave old completions
 * to be ignored. Size, visibility and zoom are applied when the controller arrives, because calls
 * made earlier have nothing to act on.
 */
#include "shell/windows/web_view.hpp"

#include <shlwapi.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <vector>

#include "base/log.hpp"
#include "platform/windows/system_error.hpp"
#include "shell/common/origin.hpp"
#include "shell/common/page.hpp"

namespace launcher::shell {
namespace {

using platform::utf8_text;
using platform::wide_text;

// Custom scheme registration (EnvironmentOptions4) came with runtime 101; 110 is the oldest
// still served an update.
constexpr const wchar_t* kOldestRuntime = L"110.0.1587.40";

using AvailableVersion = decltype(&GetAvailableCoreWebView2BrowserVersionString);
using CompareVersions = decltype(&CompareBrowserVersions);

// An HRESULT is a signed 32-bit value, so it is cast for the unsigned format and padded to eight
// digits: E_NOINTERFACE reads 0x80004002. With the prefix and the terminator that takes 11 of the
// 16 characters.
std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

// Reference counting for objects that implement more than one interface.
class Counted {
 public:
  // Virtual because release() deletes through a Counted pointer; the derived class and its members
  // would not be destroyed otherwise.
  virtual ~Counted() = default;

 protected:
  // Derived classes forward the AddRef and Release of all their interfaces to this one count, so a
  // reference taken through one interface can be given back through another.
  ULONG add() { return ++refs_; }
  ULONG release() {
    // The new count is kept in a local: after the delete, refs_ may no longer be read. The atomic
    // decrement lets just one caller see zero.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  // The creator holds the first reference. A new object therefore goes into a ComPtr with Attach,
  // which takes that reference over; adding another would keep the count from reaching zero.
  std::atomic<ULONG> refs_{1};
};

// "duskhollow://app/…" is an origin of its own, secure, with an authority part, as on Linux.
class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration, Counted {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  // Follows the COM contract: a pointer handed out carries a reference for the caller, and an
  // unknown interface leaves null in `out`.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2CustomSchemeRegistration)) {
      *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The caller owns the string and frees it with CoTaskMemFree, so each call allocates a fresh
  // copy. A null from co_string means that memory ran out.
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    *name = co_string(wide_text(kAppScheme));
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    *secure = TRUE;
    return S_OK;
  }
  // The values are fixed in code, so this setter and the others here answer E_NOTIMPL rather than
  // accept a change that would have no effect.
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // Names no further origin. A zero count goes with a null array, so the caller has nothing to
  // free.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has) override {
    *has = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }
};

// The environment's options: the runtime's defaults, plus the app scheme.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 Counted {
 public:
  // The registration is made once and lives at least as long as these options; scheme_ takes over
  // its first reference.
  EnvironmentOptions() { scheme_.Attach(new SchemeRegistration()); }
  ULONG STDMETHODCALLTYPE AddRef() override { return add(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  // The two interface bases lie at different addresses, so each answer is cast to the base that
  // was asked for. IUnknown goes through the first base every time, since COM tells objects apart
  // by that pointer and it must not vary.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  // The same constant that create() checks against, so the version asked of the runtime and the
  // one tested beforehand cannot drift apart.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    *value = co_string(kOldestRuntime);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
  // Returns an array with one element. The caller releases the element and frees the array, which
  // is why the array comes from CoTaskMemAlloc. When that allocation fails, no reference has been
  // added yet and nothing needs undoing.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** registrations) override {
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(CoTaskMemAlloc(sizeof(void*)));
    if (list == nullptr) return E_OUTOFMEMORY;
    // This reference belongs to the caller. Without it, the caller's Release would use up the one
    // scheme_ holds and leave scheme_ dangling.
    scheme_->AddRef();
    list[0] = scheme_.Get();
    *count = 1;
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  static HRESULT empty(LPWSTR* value) {
    *value = co_string(L"");
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme_;
};

// Reads a string property through its getter, for example get_Uri of a navigation's arguments, and
// frees the runtime's copy. A getter that fails gives an empty string, so callers cannot tell a
// failure from an empty value.
template <class Args>
std::string string_of(Args* args, HRESULT (Args::*getter)(LPWSTR*)) {
  LPWSTR text = nullptr;
  if (FAILED((args->*getter)(&text))) return {};
  return take_string(text);
}

}  // namespace

// Takes ownership of a string the runtime allocated: the pointer must not be used or freed after
// the call. Null gives an empty string, which lets callers pass the result of a failed call.
std::string take_string(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = utf8_text(text);
  CoTaskMemFree(text);
  return out;
}

// Allocates with the COM allocator, because the receiver frees the string with CoTaskMemFree. The
// view need not end in a terminator, so room for one is added and it is written separately: three
// characters take four wchar_t, 8 bytes on Windows. Returns null when memory runs out.
LPWSTR co_string(std::wstring_view text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = L'\0';
  return out;
}

// Only stores its arguments. create() sets loader_ and create_environment_ before it calls
// start(), which depends on the latter.
WebView::WebView(HWND parent, ViewOptions options, ViewEvents events)
    : parent_(parent), options_(std::move(options)), events_(std::move(events)) {}

WebView::~WebView() {
  close();
  // The loader stays: the runtime's threads may still run code it handed them.
}

// The checks run from loader to functions to runtime to version, as each needs the one before, and
// the failure kind tells which of them stopped. Success means only that the environment was asked
// for: view_ and controller_ stay null until on_controller() runs.
std::expected<std::unique_ptr<WebView>, ViewFailure> WebView::create(HWND parent, ViewOptions options, ViewEvents events) {
  using Kind = ViewFailure::Kind;
  // By its full path: never a DLL of that name found elsewhere on the search path.
  auto loader_path = options.program_folder / L"WebView2Loader.dll";
  // The flag makes Windows look for the DLL's own dependencies in the DLL's folder first. It is
  // meant for absolute paths, so program_folder has to be one.
  HMODULE loader = LoadLibraryExW(loader_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader == nullptr) {
    return std::unexpected(ViewFailure{Kind::LoaderMissing, "cannot load " + utf8_text(loader_path.native()) + ": " +
                                                                platform::last_windows_error().message()});
  }
  // The functions are looked up at run time rather than imported, so a missing DLL ends in a
  // ViewFailure the player can read instead of a process that does not start. Each type comes from
  // the SDK's declaration, which keeps the signatures in step with the header.
  auto create_environment = std::bit_cast<CreateEnvironment>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions"));
  auto available = std::bit_cast<AvailableVersion>(GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString"));
  auto compare = std::bit_cast<CompareVersions>(GetProcAddress(loader, "CompareBrowserVersions"));
  if (create_environment == nullptr || available == nullptr || compare == nullptr) {
    return std::unexpected(ViewFailure{Kind::LoaderMissing, "WebView2Loader.dll lacks the functions the launcher needs"});
  }
  LPWSTR version = nullptr;
  HRESULT found = available(nullptr, &version);
  // Taken before the result is examined, so the string is freed whichever way the check goes.
  std::string runtime = take_string(version);
  if (FAILED(found) || runtime.empty()) {
    return std::unexpected(ViewFailure{Kind::RuntimeMissing, "no WebView2 Runtime is installed (" + hresult_text(found) + ")"});
  }
  // The order is negative when the first version is older. The parts compare as numbers: a runtime
  // starting with 99 is older than 110, though as text it would sort after it. An equal version
  // gives 0 and passes; a comparison that fails is treated as too old.
  int order = 0;
  if (FAILED(compare(wide_text(runtime).c_str(), kOldestRuntime, &order)) || order < 0) {
    return std::unexpected(ViewFailure{Kind::RuntimeTooOld, "the WebView2 Runtime " + runtime + " is older than " +
                                                                utf8_text(kOldestRuntime)});
  }
  log::info("view: WebView2 Runtime " + runtime);

  // A plain `new`, as std::make_unique cannot reach the private constructor.
  std::unique_ptr<WebView> view(new WebView(parent, std::move(options), std::move(events)));
  view->loader_ = loader;
  view->create_environment_ = create_environment;
  // On this path the half-made view is destroyed and the caller gets the failure as the return
  // value; the `failed` event is not raised for it.
  if (auto started = view->start(); !started) return std::unexpected(started.error());
  return view;
}

std::expected<void, ViewFailure> WebView::start() {
  ComPtr<ICoreWebView2EnvironmentOptions> environment_options;
  // Attach takes over the first reference, so the options are released when this function returns
  // unless the runtime has taken a reference of its own.
  environment_options.Attach(static_cast<ICoreWebView2EnvironmentOptions*>(new EnvironmentOptions()));
  // The completion carries this number. The first start is attempt 1; a recreate() makes it 2 in
  // close() and 3 here, so a completion still carrying 1 no longer matches and is ignored.
  unsigned attempt = ++attempt_;
  auto done = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this, attempt](HRESULT result, ICoreWebView2Environment* environment) {
        return on_environment(attempt, result, environment);
      });
  // The null first argument selects the installed runtime, the same one whose version create()
  // checked.
  HRESULT started = create_environment_(nullptr, options_.user_data.c_str(), environment_options.Get(), done.Get());
  if (FAILED(started)) {
    return std::unexpected(ViewFailure{ViewFailure::Kind::StartFailed,
                                       "the WebView2 environment cannot start (" + hresult_text(started) + ")"});
  }
  return {};
}

// The loader, options, events, visibility and zoom survive close(), so the new view comes up as
// the old one was set. As in create(), the return value covers only the start; later failures
// arrive through the `failed` event.
std::expected<void, ViewFailure> WebView::recreate() {
  close();
  return start();
}

// Can be called at any stage and more than once, since null pointers are skipped. The controller
// is closed while it is still held, and the references are dropped afterwards. From then on fit(),
// post(), reload() and the like find null and do nothing.
void WebView::close() {
  ++attempt_;  // a completion still on its way belongs to what is closed
  if (controller_) controller_->Close();
  view_.Reset();
  controller_.Reset();
  environment_.Reset();
}

HRESULT WebView::on_environment(unsigned attempt, HRESULT result, ICoreWebView2Environment* environment) {
  // Checked before any member is touched, so an old completion can neither replace the current
  // environment nor report a failure for it.
  if (attempt != attempt_) return S_OK;
  if (FAILED(result) || environment == nullptr) {
    events_.failed({ViewFailure::Kind::StartFailed, "the WebView2 environment failed (" + hresult_text(result) + ")"});
    return S_OK;
  }
  // The argument is only lent for the duration of the call, so the member keeps its own reference.
  // Besides making the controller, the environment is needed later to build each response in
  // serve_page_requests().
  environment_ = environment;
  auto done = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this, attempt](HRESULT created, ICoreWebView2Controller* controller) {
        return on_controller(attempt, created, controller);
      });
  // The handler passes on the same attempt number, so a close() between the two steps is noticed
  // in the second one.
  HRESULT started = environment_->CreateCoreWebView2Controller(parent_, done.Get());
  if (FAILED(started)) events_.failed({ViewFailure::Kind::StartFailed, "the view cannot be made (" + hresult_text(started) + ")"});
  return S_OK;
}

HRESULT WebView::on_controller(unsigned attempt, HRESULT result, ICoreWebView2Controller* controller) {
  if (attempt != attempt_) {
    // A controller that comes too late is already attached to the parent window and no member will
    // ever hold it, so it is closed here.
    if (controller != nullptr) controller->Close();
    return S_OK;
  }
  if (FAILED(result) || controller == nullptr || FAILED(controller->get_CoreWebView2(&view_))) {
    events_.failed({ViewFailure::Kind::StartFailed, "the view failed (" + hresult_text(result) + ")"});
    return S_OK;
  }
  // Stored only after view_ was obtained, so a controller_ that is set goes with a view_ that is
  // set. configure() relies on this and uses view_ without a check.
  controller_ = controller;
  RECT bounds{};
  // Any fit() before this point was dropped for want of a controller, so the size is read from the
  // window now.
  GetClientRect(parent_, &bounds);
  controller_->put_Bounds(bounds);
  // Visibility and zoom may have been set while the view was still being made, or on the view
  // before a recreate(); the remembered values are applied here. A zoom of 1.0 is the runtime's
  // own default and needs no call.
  controller_->put_IsVisible(visible_);
  if (zoom_ != 1.0) controller_->put_ZoomFactor(zoom_);
  configure();
  // The window took the focus before the view was there: typing goes to the page.
  if (GetFocus() == parent_) focus();
  return S_OK;
}

// inject_bridge() has to stay last. Its completion starts the first navigation, and by then the
// settings, the navigation lock and the request handler must be in place, or the start page would
// load without them.
void WebView::configure() {
  apply_settings();
  lock_navigation();
  refuse_windows_and_permissions();
  receive_messages();
  watch_processes();
  serve_page_requests();
  inject_bridge();
}

void WebView::apply_settings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view_->get_Settings(&settings))) return;
  settings->put_AreDefaultContextMenusEnabled(options_.developer);
  settings->put_AreDevToolsEnabled(options_.developer);
  settings->put_IsZoomControlEnabled(FALSE);  // no Ctrl+wheel or Ctrl+plus zoom
  settings->put_IsStatusBarEnabled(FALSE);
  // The bridge depends on this: without it the page's messages do not reach the handler set in
  // receive_messages().
  settings->put_IsWebMessageEnabled(TRUE);
  // By the SDK's IID constant: MinGW's __uuidof knows no WebView2 interface.
  ComPtr<ICoreWebView2Settings3> keys;
  // Settings3 and Settings9 are later additions to the settings object. A runtime without one of
  // them fails the query, and that setting is passed over without failing the view.
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(keys.GetAddressOf())))) {
    // Turns off the browser's own shortcuts, such as F5 to reload or Ctrl+P to print.
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  // The page's drag regions carry `app-region: drag`: where the runtime reads it, the runtime
  // moves the window, with the system's own press and snap handling.
  ComPtr<ICoreWebView2Settings9> regions;
  auto* out = reinterpret_cast<void**>(regions.GetAddressOf());
  // True only when the runtime has the interface and also accepted the setting. The && matters:
  // `regions` is null when the query failed and must not be used then. The value is worked out
  // again for each new view.
  drag_regions_ = SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings9, out)) &&
                  SUCCEEDED(regions->put_IsNonClientRegionSupportEnabled(TRUE));
}

void WebView::lock_navigation() {
  EventRegistrationToken token{};
  // The main frame and every frame stay on the application's pages.
  auto lock = [](const char* what) {
    // Builds one handler for each of the two events, differing only in the words for the log.
    // `what` is captured as a pointer, which holds because both callers pass string literals. An
    // address that cannot be read reaches the check as an empty string.
    return callback<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler, [what](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          std::string uri = string_of(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
          if (!navigation_allowed(uri)) {
            log::warn(std::string("view: refused ") + what + uri);
            args->put_Cancel(TRUE);
          }
          return S_OK;
        });
  };
  view_->add_NavigationStarting(lock("to navigate to ").Get(), &token);
  view_->add_FrameNavigationStarting(lock("to load a frame from ").Get(), &token);
}

void WebView::refuse_windows_and_permissions() {
  EventRegistrationToken token{};
  // New windows never open; links off the launcher go through the opener, from the page.
  view_->add_NewWindowRequested(
      callback<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            log::warn("view: refused a new window for " + string_of(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri));
            // Marks the request as dealt with while supplying no window; left unmarked, the
            // runtime would open a window of its own.
            args->put_Handled(TRUE);
            return S_OK;
          })
          .Get(),
      &token);
  // Notifications and the rest go through the shell.
  view_->add_PermissionRequested(
      callback<ICoreWebView2PermissionRequestedEventHandler>(
          IID_ICoreWebView2PermissionRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
            // Setting a state answers the request here, so the runtime does not ask the player.
            args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
            return S_OK;
          })
          .Get(),
      &token);
}

// A new document drops the answers the old one waited for; the bridge script's texts go to the shell.
void WebView::receive_messages() {
  EventRegistrationToken token{};
  view_->add_ContentLoading(callback<ICoreWebView2ContentLoadingEventHandler>(
                                IID_ICoreWebView2ContentLoadingEventHandler,
                                [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                  // The runtime raises this before the new document's scripts run,
                                  // the injected bridge included, so the old document's state is
                                  // dropped before the new one can send anything. A move within
                                  // the same document does not raise it.
                                  events_.new_document();
                                  return S_OK;
                                })
                                .Get(),
                            &token);
  view_->add_WebMessageReceived(
      callback<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR text = nullptr;
            // The call fails when the page posted something other than a string; such a message is
            // dropped without a log line.
            if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;  // only the bridge script's texts
            std::string message = take_string(text);
            // The sender's address goes along with the text, so the receiver can tell which page
            // it came from.
            events_.message(message, string_of(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source));
            return S_OK;
          })
          .Get(),
      &token);
}

void WebView::watch_processes() {
  EventRegistrationToken token{};
  view_->add_ProcessFailed(callback<ICoreWebView2ProcessFailedEventHandler>(
                               IID_ICoreWebView2ProcessFailedEventHandler,
                               [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                                 on_process_failed(args);
                                 return S_OK;
                               })
                               .Get(),
                           &token);
}

void WebView::serve_page_requests() {
  EventRegistrationToken token{};
  // The embedded page, served from the program under the app origin.
  std::wstring filter = wide_text(std::string(kAppOrigin) + "/*");
  // The runtime raises WebResourceRequested only for addresses that match a filter, so without
  // this line the handler below would never run.
  view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            if (FAILED(args->get_Request(&request))) return S_OK;
            // The whole answer is made inside the handler, on the window's thread, so serve_page()
            // holds up the window for as long as it takes.
            PageResponse page = serve_page(string_of(request.Get(), &ICoreWebView2WebResourceRequest::get_Uri));
            ComPtr<IStream> body;
            // The stream copies the bytes, so it does not depend on `page`, which goes away when
            // the handler returns.
            body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()), static_cast<UINT>(page.body.size())));
            std::string lines;
            for (const auto& [name, value] : page.headers()) {
              // The runtime takes all headers as one text separated by line breaks. The break goes
              // before each header but the first, so "A: 1" and "B: 2" become "A: 1\r\nB: 2" with
              // none at the end.
              lines += (lines.empty() ? "" : "\r\n") + std::string(name) + ": " + value;
            }
            std::wstring headers = wide_text(lines);
            ComPtr<ICoreWebView2WebResourceResponse> response;
            if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), page.status, wide_text(page.reason).c_str(),
                                                                  headers.c_str(), &response))) {
              args->put_Response(response.Get());
            }
            return S_OK;
          })
          .Get(),
      &token);
}

void WebView::inject_bridge() {
  // The bridge goes in before any page script; the page is asked for once it is in.
  std::wstring script = wide_text(options_.bridge_script);
  // The script is added asynchronously. Navigating straight after this call could load the page
  // without the bridge, so Navigate waits for the completion.
  view_->AddScriptToExecuteOnDocumentCreated(
      script.c_str(), callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                          [this, asked = view_.Get()](HRESULT added, LPCWSTR) {
                            // `asked` is a bare pointer kept only for this comparison and is never
                            // dereferenced. After close() view_ is null and the two differ.
                            if (view_.Get() != asked) return S_OK;  // a view closed meanwhile
                            if (FAILED(added)) {
                              // Without the bridge the page is not asked for at all, so this is
                              // reported as a failure to start.
                              events_.failed({ViewFailure::Kind::StartFailed, "the bridge script was refused (" +
                                                                                   hresult_text(added) + ")"});
                              return S_OK;
                            }
                            view_->Navigate(wide_text(kStartUri).c_str());
                            return S_OK;
                          })
                          .Get());
}

void WebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  args->get_ProcessFailedKind(&kind);
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      events_.browser_ended();
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      // Only the page's process is gone; the view and its controller still stand, so reload() can
      // bring the page back. After the browser process has ended, recreate() is needed instead.
      events_.page_ended();
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // Raised again every few seconds while the page is busy or the machine loaded: it may
      // well answer again, and nothing is lost by waiting. One line a minute says so.
      if (ULONGLONG now = GetTickCount64(); unresponsive_logged_ == 0 || now - unresponsive_logged_ > 60'000) {
        // Zero stands for "never logged", so the first event always writes a line. After a line at
        // tick 100,000, events up to and including 160,000 stay silent and the next one after that
        // is logged.
        unresponsive_logged_ = now;
        log::warn("view: the page is not answering");
      }
      break;
    default:
      break;  // the runtime brings back frame, GPU and utility processes itself
  }
}

// Dropped while there is no controller; on_controller() reads the window's size itself.
void WebView::fit(const RECT& bounds) {
  if (controller_) controller_->put_Bounds(bounds);
}

// The value is stored even without a controller, so on_controller() can apply it to a view that is
// made later. set_zoom() works the same way.
void WebView::set_visible(bool visible) {
  visible_ = visible;
  if (controller_) controller_->put_IsVisible(visible);
}

void WebView::set_zoom(double zoom) {
  zoom_ = zoom;
  if (controller_) controller_->put_ZoomFactor(zoom);
}

void WebView::moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::reload() {
  if (view_) view_->Reload();
}

void WebView::focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// A message sent while there is no view is dropped, not queued. The text must be valid JSON, since
// the runtime parses it before handing it to the page.
void WebView::post(const std::string& json) {
  if (view_) view_->PostWebMessageAsJson(wide_text(json).c_str());
}

}  // namespace launcher::shell
