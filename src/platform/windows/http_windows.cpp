// WinHTTP in asynchronous mode: the only mode in which closing the request ends a call that
// waits on the network, so a cancel or a stall is seen at once. The system's proxy settings
// and certificate store apply.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <condition_variable>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "build_config.hpp"
#include "platform/http.hpp"
#include "platform/windows/system_error.hpp"

namespace launcher::platform {
namespace {

using Clock = std::chrono::steady_clock;

// What the callback reports back to the thread that waits on one request.
struct Call {
  enum class Step { None, Sent, Headers, Available, Read, Error };
  std::mutex mutex;
  std::condition_variable changed;
  Step step = Step::None;
  DWORD value = 0;  // bytes available or read, or the error code
  bool closed = false;
};

void CALLBACK on_event(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* call = reinterpret_cast<Call*>(context);
  if (call == nullptr) return;
  std::lock_guard lock(call->mutex);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE: call->step = Call::Step::Sent; break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: call->step = Call::Step::Headers; break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      call->step = Call::Step::Available;
      call->value = *static_cast<DWORD*>(info);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      call->step = Call::Step::Read;
      call->value = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      call->step = Call::Step::Error;
      call->value = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: call->closed = true; break;
    default: return;
  }
  call->changed.notify_all();
}

std::string error_text(DWORD code) {
  switch (code) {
    // A receive time-out reads as WSAETIMEDOUT under Wine.
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: return "the server did not answer in time (" + std::to_string(code) + ")";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "cannot connect to the server (12029)";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset (12030)";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server's name could not be resolved (12007)";
    case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate is not trusted (12175)";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "too many redirects, or a redirect to another protocol (12156)";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not HTTP (12152)";
    default: break;
  }
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide = n != 0 ? std::wstring(buffer, n) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  std::string text = wide.empty() ? std::string("WinHTTP error") : utf8_text(wide);
  return text + " (" + std::to_string(code) + ")";
}

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

// A Location value made absolute against the address that answered it; empty when it cannot be.
std::string resolve_location(const std::string& base, const std::string& location) {
  auto from = split_url(base);
  if (!from) return {};
  if (split_url(location)) return location;
  if (location.starts_with("//")) return std::string(from->scheme) + ":" + location;
  std::string origin = std::string(from->scheme) + "://" + std::string(from->authority);
  if (location.starts_with("/")) return origin + location;
  std::string path = from->rest.empty() ? "/" : std::string(from->rest);
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.starts_with('/')) path = "/" + path;
  if (location.starts_with("?")) return origin + path + location;
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

ResponseHead read_head(HINTERNET request) {
  ResponseHead head;
  DWORD status = 0, size = sizeof status;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                          &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    head.status = static_cast<long>(status);
  }
  if (auto length = header(request, WINHTTP_QUERY_CONTENT_LENGTH)) head.length = header_number(utf8_text(*length));
  if (head.status == 206) {
    if (auto range = header(request, WINHTTP_QUERY_CONTENT_RANGE)) {
      head.range_last = content_range_last(utf8_text(*range));
      head.range_first = content_range_first(utf8_text(*range));
    }
  }
  return head;
}

}  // namespace

struct HttpClient::Impl {
  TransferOptions options;
  std::shared_ptr<std::atomic<bool>> cancel;
  HINTERNET session = nullptr;

  ~Impl() {
    if (session != nullptr) WinHttpCloseHandle(session);
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

Result<std::unique_ptr<HttpClient>> HttpClient::create(const TransferOptions& options,
                                                       std::shared_ptr<std::atomic<bool>> cancel) {
  // An extra authority file would need a chain check of our own beside the system's; Windows
  // players trust what their certificate store trusts.
  if (options.ca_file) return fail(Code::Network, "an extra certificate authority file is not used on Windows");
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->cancel = std::move(cancel);
  std::wstring agent = wide_text(std::string("launcher/") + build::kVersion);
  impl->session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (impl->session == nullptr) {  // before Windows 8.1: the configured proxy
    impl->session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  }
  if (impl->session == nullptr) return fail(Code::Network, "cannot create the HTTP client: " + error_text(GetLastError()));
  DWORD flags = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
  if (WinHttpSetStatusCallback(impl->session, &on_event, flags, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    return fail(Code::Network, "cannot configure the HTTP client: " + error_text(GetLastError()));
  }
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

namespace {

// One GET on its own request handle. Every wait wakes at least every 50 ms to look at the
// cancel flag and the transfer rate.
class Exchange {
 public:
  Exchange(const TransferOptions& options, const std::atomic<bool>& cancel) : options_(options), cancel_(cancel) {}

  // Closes the handles. The callback may run until the request handle's last notification:
  // false when that never came, so the caller keeps this state (and its buffer) alive.
  bool close() {
    bool closed = true;
    if (request_ != nullptr) {
      WinHttpCloseHandle(std::exchange(request_, nullptr));
      std::unique_lock lock(call_.mutex);
      closed = call_.changed.wait_for(lock, std::chrono::seconds(10), [this] { return call_.closed; });
    }
    if (connection_ != nullptr) WinHttpCloseHandle(std::exchange(connection_, nullptr));
    return closed;
  }

  // Where a redirect leads, when the caller follows redirects itself.
  const std::optional<std::string>& redirect() const { return redirect_; }

  GetOutcome run(HINTERNET session, const std::string& url, const std::string& range, BodySink& sink) {
    GetOutcome out;
    std::wstring wide_url = wide_text(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
      out.error = "not an http or https address: " + url;
      return out;
    }
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty()) object = L"/";

    connection_ = WinHttpConnect(session, host.c_str(), parts.nPort, 0);
    if (connection_ == nullptr) return failed(GetLastError());
    request_ = WinHttpOpenRequest(connection_, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (request_ == nullptr) return failed(GetLastError());
    if (!configure()) return failed(GetLastError());

    std::wstring headers;
    if (!range.empty()) headers += L"Range: bytes=" + wide_text(range) + L"\r\n";
    if (options_.accept) headers += L"Accept: " + wide_text(*options_.accept) + L"\r\n";
    window_start_ = Clock::now();
    if (!WinHttpSendRequest(request_, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                            reinterpret_cast<DWORD_PTR>(&call_))) {
      return failed(GetLastError());
    }
    if (auto end = wait(Call::Step::Sent); end) return *end;
    if (!WinHttpReceiveResponse(request_, nullptr)) return failed(GetLastError());
    if (auto end = wait(Call::Step::Headers); end) return *end;

    ResponseHead head = read_head(request_);
    // Redirects are WinHTTP's to follow (never from https to http), unless the caller checks
    // each address itself; one it would not follow arrives here as the 3xx itself.
    auto location = header(request_, WINHTTP_QUERY_LOCATION);
    if (options_.follow && location && followed_redirect(head.status)) {
      redirect_ = resolve_location(url, utf8_text(*location));
      return out;
    }
    if (head.status >= 300 && head.status < 400 && location) {
      out.error = "a redirect that is not followed (status " + std::to_string(head.status) + ")";
      return out;
    }
    if (!sink.on_status(head)) return ended(GetOutcome::End::Stopped);
    std::uint64_t received = 0;
    for (;;) {
      if (!WinHttpQueryDataAvailable(request_, nullptr)) return failed(GetLastError());
      if (auto end = wait(Call::Step::Available); end) return *end;
      DWORD available = call_.value;
      if (available == 0) break;
      buffer_.resize(std::max<std::size_t>(buffer_.size(), std::min<DWORD>(available, kBufferSize)));
      if (!WinHttpReadData(request_, buffer_.data(), std::min<DWORD>(available, kBufferSize), nullptr)) {
        return failed(GetLastError());
      }
      if (auto end = wait(Call::Step::Read); end) return *end;
      DWORD n = call_.value;
      if (n == 0) break;
      received += n;
      window_bytes_ += n;
      if (!sink.on_chunk(buffer_.data(), n)) return ended(GetOutcome::End::Stopped);
    }
    // A connection dropped mid-body can read as a clean end (Wine does so): the declared
    // length decides.
    if (head.length && received < *head.length) {
      out.error = "the connection closed after " + std::to_string(received) + " of " + std::to_string(*head.length) +
                  " bytes";
      return out;
    }
    return ended(GetOutcome::End::Complete);
  }

 private:
  static constexpr DWORD kBufferSize = 512 * 1024;

  bool configure() {
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&call_);
    DWORD redirects = 10;
    DWORD policy = options_.follow ? WINHTTP_OPTION_REDIRECT_POLICY_NEVER : WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    // The rate check below is what ends a slow transfer; WinHTTP's own receive time-out only
    // backs it up. The connect limit is WinHTTP's (its default is 60 s).
    int connect = options_.connect_limit.count() > 0 ? static_cast<int>(options_.connect_limit.count() * 1000) : 60'000;
    int receive = static_cast<int>(std::max<long long>(options_.stall_limit.count(), 1) * 2000 + 5000);
    return WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
           WinHttpSetOption(request_, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy) &&
           WinHttpSetOption(request_, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects) &&
           WinHttpSetTimeouts(request_, 0, connect, receive, receive);
  }

  // Waits for `step`; an outcome when the request ends otherwise (error, cancel, stall).
  std::optional<GetOutcome> wait(Call::Step step) {
    std::unique_lock lock(call_.mutex);
    for (;;) {
      if (call_.step == step) {
        call_.step = Call::Step::None;
        return std::nullopt;
      }
      if (call_.step == Call::Step::Error) {
        DWORD code = call_.value;
        lock.unlock();
        if (cancel_.load()) return ended(GetOutcome::End::Cancelled);
        return failed(code);
      }
      if (cancel_.load()) return ended(GetOutcome::End::Cancelled);
      if (stalled()) {
        GetOutcome out;
        out.error = "the server sent less than " + std::to_string(options_.min_rate) + " bytes a second for " +
                    std::to_string(options_.stall_limit.count()) + " s";
        return out;
      }
      call_.changed.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  // Fewer than min_rate × stall_limit bytes in a whole window of stall_limit seconds.
  bool stalled() {
    if (options_.stall_limit.count() <= 0 || options_.min_rate <= 0) return false;
    auto now = Clock::now();
    if (now - window_start_ < options_.stall_limit) return false;
    auto wanted = static_cast<std::uint64_t>(options_.min_rate) * static_cast<std::uint64_t>(options_.stall_limit.count());
    if (window_bytes_ < wanted) return true;
    window_start_ = now;
    window_bytes_ = 0;
    return false;
  }

  GetOutcome failed(DWORD code) {
    GetOutcome out;
    if (cancel_.load()) return ended(GetOutcome::End::Cancelled);
    out.error = error_text(code);
    return out;
  }

  static GetOutcome ended(GetOutcome::End end) {
    GetOutcome out;
    out.end = end;
    return out;
  }

  const TransferOptions& options_;
  const std::atomic<bool>& cancel_;
  Call call_;
  std::optional<std::string> redirect_;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  std::vector<char> buffer_;
  Clock::time_point window_start_;
  std::uint64_t window_bytes_ = 0;
};

}  // namespace

GetOutcome HttpClient::get(const std::string& url, std::uint64_t from, BodySink& sink) {
  return request(url, from > 0 ? std::to_string(from) + "-" : std::string(), sink);
}

// WinHTTP keeps one request per handle waiting on its own: nothing is sent ahead here.
bool HttpClient::can_send_ahead(std::string_view) const { return false; }
bool HttpClient::send_ahead(const std::string&, std::uint64_t) { return false; }
void HttpClient::drop_ahead(const std::string&) {}
std::size_t HttpClient::ahead_count() const { return 0; }
std::uint64_t HttpClient::ahead_bytes() const { return 0; }
void HttpClient::meter_ahead(std::function<bool(std::size_t)>) {}

GetOutcome HttpClient::get_range(const std::string& url, std::uint64_t first, std::uint64_t last, BodySink& sink) {
  return request(url, std::to_string(first) + "-" + std::to_string(last), sink);
}

GetOutcome HttpClient::request(const std::string& url, const std::string& range, BodySink& sink) {
  std::string address = url;
  for (int redirects = 0;; ++redirects) {
    // The exchange lives on the heap: should WinHTTP never confirm the handle's end, its state
    // stays allocated rather than freed under a running callback.
    auto exchange = std::make_unique<Exchange>(impl_->options, *impl_->cancel);
    GetOutcome out = exchange->run(impl_->session, address, range, sink);
    std::optional<std::string> next = exchange->redirect();
    if (!exchange->close()) (void)exchange.release();
    if (!next) return out;
    if (redirects == 10) {
      out.error = "too many redirects";
      return out;
    }
    bool downgrade = address.starts_with("https:") && !next->starts_with("https:");
    if (next->empty() || downgrade || !impl_->options.follow(*next)) {
      out.error = "redirected to an address that is not allowed: " + *next;
      return out;
    }
    address = *next;
  }
}

}  // namespace launcher::platform
