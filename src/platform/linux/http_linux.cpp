#include "platform/http.hpp"

#include <charconv>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

#include "build_config.hpp"

namespace launcher::platform {

struct HttpClient::Impl {
  struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  struct MultiCleanup {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
  };
  struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  std::string accept_header;
  std::unique_ptr<curl_slist, ListCleanup> headers;
  // Destroyed in reverse order: the multi handle before the easy handle it held.
  std::unique_ptr<CURL, EasyCleanup> easy_handle;
  std::unique_ptr<CURLM, MultiCleanup> multi_handle;
  CURL* easy = nullptr;    // borrowed from easy_handle
  CURLM* multi = nullptr;  // borrowed from multi_handle
  std::shared_ptr<std::atomic<bool>> cancel;
  char error[CURL_ERROR_SIZE] = {};
  BodySink* sink = nullptr;
  bool status_sent = false;
  bool stopped = false;
  std::function<bool(std::string_view)> follow;
  std::string refused_redirect;  // where a redirect wanted to go, when `follow` said no

  ResponseHead head() const {
    ResponseHead out;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      out.length = static_cast<std::uint64_t>(length);
    }
    curl_header* header = nullptr;
    if (out.status == 206 && curl_easy_header(easy, "Content-Range", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
      out.range_last = content_range_last(header->value);
      out.range_first = content_range_first(header->value);
    }
    return out;
  }

  bool send_status() {
    status_sent = true;
    return sink->on_status(head());
  }

  static std::size_t on_write(char* data, std::size_t, std::size_t size, void* self) {
    auto* impl = static_cast<Impl*>(self);
    bool go = (impl->status_sent || impl->send_status()) && impl->sink->on_chunk(data, size);
    if (!go) impl->stopped = true;
    return go ? size : 0;
  }

  // At the end of a redirect's head: where it leads, resolved against the address asked.
  static std::size_t on_header(char* data, std::size_t, std::size_t size, void* self) {
    auto* impl = static_cast<Impl*>(self);
    std::string_view line(data, size);
    if (!impl->follow || (line != "\r\n" && line != "\n")) return size;
    long status = 0;
    curl_easy_getinfo(impl->easy, CURLINFO_RESPONSE_CODE, &status);
    if (!followed_redirect(status)) return size;
    curl_header* location = nullptr;
    if (curl_easy_header(impl->easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) return size;
    std::string target = impl->resolve(location->value);
    if (!target.empty() && impl->follow(target)) return size;
    impl->refused_redirect = target.empty() ? std::string(location->value) : target;
    return 0;  // ends the transfer before anything is asked of that address
  }

  std::string resolve(const char* location) const {
    char* current = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    char* resolved = nullptr;
    if (!url || current == nullptr || curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location, 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
      return {};
    }
    std::string out = resolved;
    curl_free(resolved);
    return out;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Impl*>(self)->cancel->load() ? 1 : 0;
  }

  bool configure(const TransferOptions& options) {
    void* impl = this;
    static const std::string agent = std::string("launcher/") + build::kVersion;
    bool ok = curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.min_rate) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count())) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::on_write) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, impl) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::on_header) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HEADERDATA, impl) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::on_progress) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFODATA, impl) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    follow = options.follow;
    if (ok && options.ca_file) ok = curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file->c_str()) == CURLE_OK;
    if (ok && options.connect_limit.count() > 0) {
      ok = curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_limit.count())) == CURLE_OK;
    }
    if (ok && options.accept) {
      accept_header = "Accept: " + *options.accept;
      headers.reset(curl_slist_append(nullptr, accept_header.c_str()));
      ok = headers != nullptr && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    }
    return ok;
  }
};

namespace {

std::once_flag g_curl_init;

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

Result<std::unique_ptr<HttpClient>> HttpClient::create(
    const TransferOptions& options, std::shared_ptr<std::atomic<bool>> cancel) {
  std::call_once(g_curl_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto impl = std::make_unique<Impl>();
  impl->cancel = std::move(cancel);
  impl->easy_handle.reset(impl->easy = curl_easy_init());
  impl->multi_handle.reset(impl->multi = curl_multi_init());
  if (impl->easy == nullptr || impl->multi == nullptr) {
    return fail(Code::Network, "cannot create the HTTP client");
  }
  if (!impl->configure(options)) {
    return fail(Code::Network, "cannot configure the HTTP client");
  }
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

GetOutcome HttpClient::get(const std::string& url, std::uint64_t from, BodySink& sink) {
  return request(url, from > 0 ? std::to_string(from) + "-" : std::string(), sink);
}

GetOutcome HttpClient::get_range(const std::string& url, std::uint64_t first, std::uint64_t last, BodySink& sink) {
  return request(url, std::to_string(first) + "-" + std::to_string(last), sink);
}

GetOutcome HttpClient::request(const std::string& url, const std::string& range, BodySink& sink) {
  Impl& s = *impl_;
  s.sink = &sink;
  s.status_sent = false;
  s.stopped = false;
  s.refused_redirect.clear();
  s.error[0] = '\0';
  curl_easy_setopt(s.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(s.easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
  // The digest guards the content, not the player's privacy: https is never given up.
  std::string scheme = url.substr(0, url.find(':'));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  bool secure = scheme == "https";
  curl_easy_setopt(s.easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");

  // The multi loop wakes at least every 50 ms, so a cancel is seen even when no byte arrives.
  curl_multi_add_handle(s.multi, s.easy);
  GetOutcome out;
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  for (int running = 1;;) {
    CURLMcode mc = curl_multi_perform(s.multi, &running);
    if (mc != CURLM_OK) {
      out.error = curl_multi_strerror(mc);
      result = CURLE_RECV_ERROR;
      break;
    }
    if (running == 0) break;
    if (s.cancel->load()) {
      cancelled = true;
      break;
    }
    curl_multi_poll(s.multi, nullptr, 0, 50, nullptr);
  }
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(s.multi, &left)) {
    if (msg->msg == CURLMSG_DONE) result = msg->data.result;
  }
  curl_multi_remove_handle(s.multi, s.easy);

  if (!s.refused_redirect.empty()) {
    out.end = GetOutcome::End::Failed;
    out.error = "redirected to an address that is not allowed: " + s.refused_redirect;
  } else if (s.stopped) {
    out.end = GetOutcome::End::Stopped;
  } else if (cancelled || result == CURLE_ABORTED_BY_CALLBACK) {
    out.end = GetOutcome::End::Cancelled;
  } else if (result != CURLE_OK || !out.error.empty()) {
    out.end = GetOutcome::End::Failed;
    if (out.error.empty()) out.error = s.error[0] != '\0' ? std::string(s.error) : curl_easy_strerror(result);
  } else if (!s.status_sent && !s.send_status()) {
    out.end = GetOutcome::End::Stopped;  // an empty body: the status alone decides
  } else {
    out.end = GetOutcome::End::Complete;
  }
  s.sink = nullptr;
  return out;
}

}  // namespace launcher::platform
