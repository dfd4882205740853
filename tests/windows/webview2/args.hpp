/*
 * Holds the objects that event handlers read from and answer into. Each is built with its values,
 * goes to a handler as a COM interface, and offers what the handler decided through plain
 * accessors such as cancelled(), handled() and response(). Text is kept as UTF-8 and turned into a
 * fresh UTF-16 copy by give() on every read. For a resource request, ResourceRequestedArgs carries
 * a ResourceRequest in and takes a response back, and ResourceResponse::to_json turns that
 * response into JSON for the browser host. The fields have no lock, so an object has to stay on
 * one thread while it is in use.
 */
#pragma once
// The event arguments, requests and responses the stand-in hands to the application.
#include "channel.hpp"
#include "com.hpp"
#include "stubs.hpp"

#include <shlwapi.h>

#include <string>
#include <utility>
#include <vector>

namespace standin {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Every call allocates a new string, which the caller owns and frees with CoTaskMemFree. An empty
// text still gets a block holding just the terminator, so a null result means that the allocation
// failed.
inline HRESULT give(LPWSTR* out, const std::string& text) {
  if (out == nullptr) return E_POINTER;
  *out = co_copy(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The type of the out pointer picks the overload, so string and flag getters can both call give().
// BOOL is an int, and callers get exactly TRUE or FALSE.
inline HRESULT give(BOOL* out, bool value) {
  if (out == nullptr) return E_POINTER;
  *out = value ? TRUE : FALSE;
  return S_OK;
}

// Header names compare without regard to case, as HTTP's do.
inline const std::string* find_header(const Headers& headers, LPCWSTR name) {
  // The result points into `headers`, so it is good only until that list changes or goes away.
  // With two entries of the same name the first one wins.
  const std::string wanted = utf8(name);
  for (const auto& [key, text] : headers) {
    if (_stricmp(key.c_str(), wanted.c_str()) == 0) return &text;
  }
  return nullptr;
}

// A missing header is an error and leaves *value untouched, while a header with an empty value
// succeeds with an empty string, so a caller can tell the two apart.
inline HRESULT header_value(const Headers& headers, LPCWSTR name, LPWSTR* value) {
  const std::string* found = find_header(headers, name);
  return found != nullptr ? give(value, *found) : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// The cancel flag starts false and the last put_Cancel wins, so a later handler can undo what an
// earlier one chose. Read cancelled() only after the handlers have run.
class NavigationStartingArgs final : public Com<ICoreWebView2NavigationStartingEventArgsStub> {
 public:
  NavigationStartingArgs(std::string uri, bool user, bool redirect, UINT64 id)
      : Com({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)), user_(user), redirect_(redirect), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(uri, uri_); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return give(user, user_); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirect) override { return give(redirect, redirect_); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    // BOOL can hold any int, so a 2 counts as true here and reads back as TRUE.
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::string uri_;
  bool user_, redirect_, cancel_ = false;
  UINT64 id_;
};

class ContentLoadingArgs final : public Com<ICoreWebView2ContentLoadingEventArgsStub> {
 public:
  ContentLoadingArgs(bool error_page, UINT64 id)
      : Com({&IID_ICoreWebView2ContentLoadingEventArgs}), error_page_(error_page), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error) override { return give(error, error_page_); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  bool error_page_;
  UINT64 id_;
};

// Success and status are stored separately and nothing here ties them together, so whoever builds
// this must pass a pair that agrees.
class NavigationCompletedArgs final : public Com<ICoreWebView2NavigationCompletedEventArgsStub> {
 public:
  NavigationCompletedArgs(bool ok, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id)
      : Com({&IID_ICoreWebView2NavigationCompletedEventArgs}), ok_(ok), status_(status), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* ok) override { return give(ok, ok_); }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  bool ok_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  UINT64 id_;
};

// The message is kept only as JSON text. For a page that posts the string hi, the JSON getter
// returns it with its quotes and TryGetWebMessageAsString returns it without them.
class WebMessageArgs final : public Com<ICoreWebView2WebMessageReceivedEventArgsStub> {
 public:
  WebMessageArgs(std::string source, std::string json)
      : Com({&IID_ICoreWebView2WebMessageReceivedEventArgs}), source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return give(source, source_); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return give(json, json_); }
  // Only a message that was a string has one; anything else is E_INVALIDARG, as documented.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // is not a string either, so it ends in E_INVALIDARG instead of throwing through a COM call.
    Json value = Json::parse(json_, nullptr, false);
    if (!value.is_string()) {
      // Cleared so that a caller who frees the result without checking the code frees null, not a
      // stale pointer.
      if (text != nullptr) *text = nullptr;
      return E_INVALIDARG;
    }
    return give(text, value.get<std::string>());
  }

 private:
  std::string source_, json_;
};

// As get_NewWindow gives null and put_NewWindow refuses any real view, a handler's choice comes
// down to the handled flag, which starts false.
class NewWindowArgs final : public Com<ICoreWebView2NewWindowRequestedEventArgsStub> {
 public:
  NewWindowArgs(std::string uri, bool user) : Com({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(uri, uri_); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return give(user, user_); }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override {
    // Opening the window in a view of the application's own is not offered by the stand-in.
    return view == nullptr ? S_OK : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** view) override {
    *view = nullptr;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  std::string uri_;
  bool user_, handled_ = false;
};

class ProcessFailedArgs final : public Com<ICoreWebView2ProcessFailedEventArgsStub> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : Com({&IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Owns its list, so a handler may keep a reference and read headers after the request that made it
// is gone.
class RequestHeaders final : public Com<ICoreWebView2HttpRequestHeadersStub> {
 public:
  explicit RequestHeaders(Headers headers) : Com({&IID_ICoreWebView2HttpRequestHeaders}), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override { return header_value(headers_, name, value); }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    return give(contains, find_header(headers_, name) != nullptr);
  }

 private:
  Headers headers_;
};

// The header object is made once here, and each get_Headers hands out another reference to that
// same object.
class ResourceRequest final : public Com<ICoreWebView2WebResourceRequestStub> {
 public:
  ResourceRequest(std::string uri, std::string method, Headers headers)
      : Com({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)), method_(std::move(method)),
        headers_(make<RequestHeaders>(std::move(headers))) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give(uri, uri_); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give(method, method_); }
  // No request body is offered: the answer is a null stream with S_OK, whatever the method, so
  // callers must check the pointer and not just the code.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    return hand_out(headers_, headers);
  }

 private:
  std::string uri_, method_;
  ComPtr<RequestHeaders> headers_;
};

// AppendHeader adds without looking for the name, so repeated headers such as Set-Cookie all stay
// in the list, though GetHeader returns just the first. The list is public so that
// ResourceResponse can fill and read it without COM string copies.
class ResponseHeaders final : public Com<ICoreWebView2HttpResponseHeadersStub> {
 public:
  ResponseHeaders() : Com({&IID_ICoreWebView2HttpResponseHeaders}) {}
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    list.emplace_back(utf8(name), utf8(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    return give(contains, find_header(list, name) != nullptr);
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override { return header_value(list, name, value); }
  Headers list;
};

// Keeps a reference to the body's stream, not a copy of its bytes. They are read when to_json
// runs, from wherever the stream then stands, and reading moves it on, so call to_json once and
// leave the stream alone until then.
class ResourceResponse final : public Com<ICoreWebView2WebResourceResponseStub> {
 public:
  ResourceResponse(IStream* content, int status, std::string reason, const std::string& headers)
      : Com({&IID_ICoreWebView2WebResourceResponse}), content_(content), status_(status), reason_(std::move(reason)),
        headers_(make<ResponseHeaders>()) {
    // "Name: value" lines, separated by CR LF, as the application writes them.
    std::size_t at = 0;
    // For "Content-Type: text/html" with another line after it, `end` is 23 and `at` moves to 25,
    // the start of the next name.
    while (at < headers.size()) {
      std::size_t end = headers.find("\r\n", at);
      // The last line may come without a CR LF and then runs to the end of the text.
      if (end == std::string::npos) end = headers.size();
      std::string line = headers.substr(at, end - at);
      auto colon = line.find(':');
      // A line with no colon, a blank one included, is dropped.
      if (colon != std::string::npos) {
        // Only the first colon splits, so a value may contain others. In "X-A:  1" the colon is at
        // 3 and the value starts at 6; when nothing but spaces follows, `start` is npos and the
        // value is empty.
        std::size_t start = line.find_first_not_of(' ', colon + 1);
        headers_->list.emplace_back(line.substr(0, colon), start == std::string::npos ? "" : line.substr(start));
      }
      // Steps over the CR LF. After an unterminated last line this lands beyond the size, which
      // the loop's condition takes as the end.
      at = end + 2;
    }
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return hand_out(content_, content); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    // The ComPtr takes its own reference and releases the old stream. Null is allowed and gives an
    // empty body in to_json.
    content_ = content;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override { return hand_out(headers_, headers); }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return give(reason, reason_); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    // A null reason becomes an empty string, because utf8() maps null to one.
    reason_ = utf8(reason);
    return S_OK;
  }
  // The answer for the browser: its status, headers and the whole body, read from the stream.
  Json to_json() const {
    // Raw bytes, zeros included, which is why the body leaves as base64: a JSON string has to be
    // valid UTF-8.
    std::string body;
    if (content_) {
      char chunk[65536];
      // The count ends the loop, not the code alone: a stream at its end may answer S_FALSE, which
      // SUCCEEDED accepts.
      ULONG got = 0;
      while (SUCCEEDED(content_->Read(chunk, sizeof chunk, &got)) && got > 0) body.append(chunk, got);
    }
    // An array of [name, value] pairs keeps order and repeats; an object would hold one value for
    // each name. With no headers it is still an empty array, not null.
    Json headers = Json::array();
    for (auto& [name, value] : headers_->list) headers.push_back({name, value});
    return {{"status", status_}, {"reason", reason_}, {"headers", headers}, {"body", base64_encode(body)}};
  }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  ComPtr<ResponseHeaders> headers_;
};

// The response is null until a handler sets one, so a null response() means that nobody answered.
// The last put_Response wins, and passing null takes an earlier answer back.
class ResourceRequestedArgs final : public Com<ICoreWebView2WebResourceRequestedEventArgsStub> {
 public:
  ResourceRequestedArgs(ComPtr<ResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : Com({&IID_ICoreWebView2WebResourceRequestedEventArgs}), request_(std::move(request)), context_(context) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override { return hand_out(request_, request); }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    return hand_out(response_, response);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Takes a reference, so the response outlives the handler's own release of it.
    response_ = response;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = context_;
    return S_OK;
  }
  // Only responses the environment made can be read back; another object is not ours to trust.
  ResourceResponse* response() const { return static_cast<ResourceResponse*>(response_.Get()); }

 private:
  ComPtr<ResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

}  // namespace standin
