// The loader's exported functions. The browser is the host named by WEBVIEW2_STAND_IN
// ("127.0.0.1:port"); without it there is no runtime, and the answers are the real loader's.
#include "view.hpp"

#include <shlobj.h>

#include <bit>
#include <cstdlib>
#include <sstream>
#include <vector>

using namespace standin;

namespace {

std::string variable(const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = GetEnvironmentVariableW(name, value, 1024);
  // For a value that does not fit, the call returns the size it needs, so 1024 or more counts as
  // not set, just like an empty value.
  return size > 0 && size < 1024 ? utf8(value) : std::string();
}

// The version the host's runtime claims to be (a test can make it an old one).
std::string runtime_version() {
  std::string version = variable(L"WEBVIEW2_STAND_IN_VERSION");
  return version.empty() ? "131.0.2903.40" : version;
}

// Turns "131.0.2903.40 beta" into 131, 0, 2903 and 40. A part that does not start with a number
// counts as 0, and an empty text gives no parts at all.
std::vector<long> parts(const std::string& version) {
  std::vector<long> out;
  std::istringstream in(version.substr(0, version.find(' ')));  // a channel name follows a space
  std::string part;
  while (std::getline(in, part, '.')) out.push_back(std::strtol(part.c_str(), nullptr, 10));
  return out;
}

// Wine's own call for the Unix path the host's browser must use for the same folder.
std::string unix_path(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  auto convert = std::bit_cast<Convert>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  // On Windows itself the function does not exist, and the path is passed on unchanged as UTF-8.
  if (convert == nullptr) return utf8(path.c_str());
  char* found = convert(path.c_str());
  if (found == nullptr) return {};
  std::string out = found;
  // Wine allocates the result on the process heap, so it has to go back there and not to free().
  HeapFree(GetProcessHeap(), 0, found);
  return out;
}

HRESULT make_folder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A plain file with the folder's name is an error, since no folder can be made in its place.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  }
  // Creates missing parent folders too, and returns a Win32 error code, not an HRESULT, hence the
  // conversion below.
  int made = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  // The folder may have appeared since the check above, made by another process, and that is as
  // good as making it here.
  if (made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS) return S_OK;
  return made == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : HRESULT_FROM_WIN32(made);
}

// Without a folder from the application: "<program>.WebView2" beside the program, as documented.
std::wstring default_user_data() {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  return std::wstring(program) + L".WebView2";
}

Json scheme_registrations(ICoreWebView2EnvironmentOptions* options) {
  Json schemes = Json::array();
  ComPtr<ICoreWebView2EnvironmentOptions4> with_schemes;
  // Options that lack this newer interface are no error: they simply register no schemes.
  if (options == nullptr ||
      FAILED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4, reinterpret_cast<void**>(with_schemes.GetAddressOf())))) {
    return schemes;
  }
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  if (FAILED(with_schemes->GetCustomSchemeRegistrations(&count, &list))) return schemes;
  for (UINT32 i = 0; i < count; ++i) {
    LPWSTR name = nullptr;
    BOOL secure = FALSE, authority = FALSE;
    list[i]->get_SchemeName(&name);
    list[i]->get_TreatAsSecure(&secure);
    list[i]->get_HasAuthorityComponent(&authority);
    schemes.push_back({{"name", utf8(name)}, {"secure", secure != FALSE}, {"authority", authority != FALSE}});
    CoTaskMemFree(name);
    // The caller owns the array and one reference to each entry, so every entry is released here
    // and the array itself is freed after the loop.
    list[i]->Release();
  }
  CoTaskMemFree(list);
  return schemes;
}

// Takes the getter as a member pointer, so one function reads any text option and frees its
// string. No options, a failed call and a null text all come out as an empty string.
std::string option_text(ICoreWebView2EnvironmentOptions* options, HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (options == nullptr || FAILED((options->*get)(&value)) || value == nullptr) return {};
  std::string out = utf8(value);
  CoTaskMemFree(value);
  return out;
}

}  // namespace

extern "C" {

// Its name marks this loader as the tests' own: the packaging scripts refuse a DLL that has it.
void STDAPICALLTYPE StandInForTestsOnly() {}

HRESULT STDAPICALLTYPE CompareBrowserVersions(PCWSTR version1, PCWSTR version2, int* result) {
  if (version1 == nullptr || version2 == nullptr || result == nullptr) return E_INVALIDARG;
  auto a = parts(utf8(version1)), b = parts(utf8(version2));
  if (a.empty() || b.empty()) return E_INVALIDARG;
  a.resize(4);
  b.resize(4);
  *result = a < b ? -1 : (a > b ? 1 : 0);
  return S_OK;
}

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionStringWithOptions(PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                                            LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  // This is how a missing runtime is reported, with *version already null. The folder and the
  // options play no part in the answer.
  if (variable(L"WEBVIEW2_STAND_IN").empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *version = co_copy(runtime_version());
  return *version != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* version) {
  return GetAvailableCoreWebView2BrowserVersionStringWithOptions(folder, nullptr, version);
}

HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return CO_E_NOTINITIALIZED;
  // Answers come through the calling thread's message loop, so a thread in a multithreaded
  // apartment is turned away.
  if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;
  std::string address = variable(L"WEBVIEW2_STAND_IN");
  // Checked before the folder is made, so a call that finds no runtime leaves no empty folder
  // behind.
  if (address.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::wstring folder = user_data != nullptr && *user_data != L'\0' ? user_data : default_user_data();
  if (HRESULT made = make_folder(folder); FAILED(made)) return made;

  // The handler is used after this call has returned, so it needs a reference of its own.
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  auto channel = Channel::open(address);
  if (!channel) return E_FAIL;  // "Edge runtime unable to start"
  Json hello = {{"op", "hello"},
                {"userData", unix_path(folder)},
                {"arguments", option_text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments)},
                {"language", option_text(options, &ICoreWebView2EnvironmentOptions::get_Language)},
                {"schemes", scheme_registrations(options)},
                {"version", runtime_version()}};
  // The answer comes through the loop, as the runtime's does: never inside this call.
  channel->ask(hello, [channel, done](const Json& answer) {
    // A reply without a true "ok" is a failure, and the handler still hears of it, through its
    // error code and a null environment.
    if (!answer.value("ok", false)) return static_cast<void>(done->Invoke(E_FAIL, nullptr));
    auto environment = make<Environment>(channel, runtime_version());
    // The local reference ends with this callback, so a handler that wants to keep the environment
    // must add its own.
    done->Invoke(S_OK, environment.Get());
  });
  return S_OK;
}

HRESULT STDAPICALLTYPE CreateCoreWebView2Environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler);
}

}  // extern "C"
