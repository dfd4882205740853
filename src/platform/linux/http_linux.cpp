#include "platform/http.hpp"

#include <charconv>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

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
  using Easy = std::unique_ptr<CURL, EasyCleanup>;

  // One response on its easy handle: given to a sink, or held in memory until its turn.
  struct Transfer {
    Impl* impl = nullptr;
    CURL* easy = nullptr;
    Easy owned;  // a look-ahead's own handle; the main one is the client's
    BodySink* sink = nullptr;  // none while held
    bool status_sent = false;
    bool stopped = false;
    bool added = false;  // in the multi handle
    bool done = false;
    CURLcode result = CURLE_OK;
    std::string refused_redirect;  // where a redirect wanted to go, when `follow` said no
    char error[CURL_ERROR_SIZE] = {};
    // Held: at most `limit` bytes, of a 2xx answer.
    std::uint64_t limit = 0;
    std::vector<char> held;
    bool refused = false;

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

    // Keeps a body that arrives ahead of its turn; anything but a 2xx, or more than was
    // announced for the file, ends it (to be asked for again in its turn).
    bool hold(const char* data, std::size_t size);

    void reset(BodySink* to) {
      sink = to;
      status_sent = stopped = done = refused = false;
      result = CURLE_OK;
      refused_redirect.clear();
      error[0] = '\0';
      held.clear();
    }
  };

  std::string accept_header;
  std::unique_ptr<curl_slist, ListCleanup> headers;
  Easy easy_handle;
  std::unique_ptr<CURLM, MultiCleanup> multi_handle;
  CURL* easy = nullptr;    // borrowed from easy_handle
  CURLM* multi = nullptr;  // borrowed from multi_handle
  Transfer main;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::function<bool(std::string_view)> follow;
  // Look-ahead: by address, the requests sent before their turn.
  std::unordered_map<std::string, std::unique_ptr<Transfer>> ahead;
  std::uint64_t ahead_bytes = 0;
  std::vector<Easy> spare;  // handles of look-aheads taken, for the next ones
  std::function<bool(std::size_t)> meter;
  std::string multiplexed_origin;  // where the last response came over HTTP/2

  ~Impl() {
    // Every easy handle leaves the multi handle before either is cleaned up.
    for (auto& [url, t] : ahead) detach(*t);
    detach(main);
    ahead.clear();
    multi_handle.reset();
  }

  void detach(Transfer& t) {
    if (t.added) curl_multi_remove_handle(multi, t.easy);
    t.added = false;
  }

  static std::size_t on_write(char* data, std::size_t, std::size_t size, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->sink == nullptr) return t->hold(data, size) ? size : 0;
    bool go = (t->status_sent || t->send_status()) && t->sink->on_chunk(data, size);
    if (!go) t->stopped = true;
    return go ? size : 0;
  }

  // At the end of a redirect's head: where it leads, resolved against the address asked.
  static std::size_t on_header(char* data, std::size_t, std::size_t size, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size);
    if (!t->impl->follow || (line != "\r\n" && line != "\n")) return size;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (!followed_redirect(status)) return size;
    curl_header* location = nullptr;
    if (curl_easy_header(t->easy, "Location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK) return size;
    std::string target = resolve(t->easy, location->value);
    if (!target.empty() && t->impl->follow(target)) return size;
    t->refused_redirect = target.empty() ? std::string(location->value) : target;
    return 0;  // ends the transfer before anything is asked of that address
  }

  static std::string resolve(CURL* easy, const char* location) {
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

  // "scheme://host:port" of an address, lower case; empty when it is none.
  static std::string origin(const char* address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK) return {};
    std::string out;
    for (auto [part, flags, after] : {std::tuple{CURLUPART_SCHEME, 0u, "://"}, std::tuple{CURLUPART_HOST, 0u, ":"},
                                      std::tuple{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}, ""}}) {
      char* text = nullptr;
      if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) return {};
      out += text;
      out += after;
      curl_free(text);
    }
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->impl->cancel->load() ? 1 : 0;
  }

  // The per-request options of a handle, pointed at its transfer.
  void aim(Transfer& t, const std::string& url, const std::string& range) {
    void* self = &t;
    curl_easy_setopt(t.easy, CURLOPT_PRIVATE, self);
    curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, self);
    curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, self);
    curl_easy_setopt(t.easy, CURLOPT_XFERINFODATA, self);
    curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(t.easy, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
    // The digest guards the content, not the player's privacy: https is never given up.
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    bool secure = scheme == "https";
    curl_easy_setopt(t.easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  }

  // Marks the transfers that ended; each leaves the multi handle at once.
  void collect() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      char* self = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &self);
      auto* t = reinterpret_cast<Transfer*>(self);
      if (t == nullptr) continue;
      t->done = true;
      t->result = msg->data.result;
      detach(*t);
    }
  }

  // Drives every transfer until `t` ends, or the cancel flag is raised. The loop wakes at least
  // every 50 ms, so a cancel is seen even when no byte arrives.
  GetOutcome run(Transfer& t, bool sent_ahead) {
    GetOutcome out;
    out.sent_ahead = sent_ahead;
    bool cancelled = false;
    while (!t.done) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi, &running);
      if (mc != CURLM_OK) {
        out.error = curl_multi_strerror(mc);
        t.result = CURLE_RECV_ERROR;
        break;
      }
      collect();
      if (t.done) break;
      if (cancel->load()) {
        cancelled = true;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    detach(t);
    if (t.done) note_version(t);

    if (!t.refused_redirect.empty()) {
      out.end = GetOutcome::End::Failed;
      out.error = "redirected to an address that is not allowed: " + t.refused_redirect;
    } else if (t.stopped) {
      out.end = GetOutcome::End::Stopped;
    } else if (cancelled || t.result == CURLE_ABORTED_BY_CALLBACK) {
      out.end = GetOutcome::End::Cancelled;
    } else if (t.result != CURLE_OK || !out.error.empty()) {
      out.end = GetOutcome::End::Failed;
      if (out.error.empty()) out.error = t.error[0] != '\0' ? std::string(t.error) : curl_easy_strerror(t.result);
    } else if (!t.status_sent && !t.send_status()) {
      out.end = GetOutcome::End::Stopped;  // an empty body: the status alone decides
    } else {
      out.end = GetOutcome::End::Complete;
    }
    t.sink = nullptr;
    return out;
  }

  // Look-ahead goes only where a response has just come over HTTP/2: HTTP/1.1 would open a
  // connection for each request sent ahead.
  void note_version(const Transfer& t) {
    if (t.result != CURLE_OK) return;
    long version = 0;
    char* url = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_HTTP_VERSION, &version);
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
    if (url == nullptr) return;
    // Read only when it may change: an HTTP/1.1 run pays nothing for it.
    if (version == CURL_HTTP_VERSION_2_0) {
      multiplexed_origin = origin(url);
    } else if (!multiplexed_origin.empty() && origin(url) == multiplexed_origin) {
      multiplexed_origin.clear();
    }
  }

  GetOutcome request(const std::string& url, const std::string& range, BodySink& sink) {
    main.reset(&sink);
    aim(main, url, range);
    curl_multi_add_handle(multi, main.easy);
    main.added = true;
    return run(main, false);
  }

  // The response sent ahead for `url`, given to `sink`: what is held first, then the rest as
  // it comes. One that failed before its turn is asked for again.
  GetOutcome adopt(std::unique_ptr<Transfer> t, const std::string& url, BodySink& sink) {
    int running = 0;
    curl_multi_perform(multi, &running);  // sends what was just asked for ahead
    collect();
    long status = 0;
    if (t->done) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    bool failed = t->refused || !t->refused_redirect.empty() ||
                  (t->done && (t->result != CURLE_OK || status < 200 || status > 299));
    if (failed) {
      retire(std::move(t));
      return request(url, "", sink);
    }
    bool coming = !t->done;
    t->sink = &sink;
    GetOutcome out;
    if (!t->held.empty() || t->done) {
      bool go = t->send_status() && (t->held.empty() || sink.on_held_chunk(t->held.data(), t->held.size()));
      std::vector<char>().swap(t->held);
      if (!go) {
        t->stopped = true;
        t->done = true;
      }
    }
    out = run(*t, coming);
    retire(std::move(t));
    return out;
  }

  void retire(std::unique_ptr<Transfer> t) {
    detach(*t);
    if (spare.size() < 64) spare.push_back(std::move(t->owned));
  }

  bool configure(const TransferOptions& options) {
    main.impl = this;
    main.easy = easy;
    static const std::string agent = std::string("launcher/") + build::kVersion;
    bool ok = curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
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
              curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::on_header) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::on_progress) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    ok = ok && curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX) == CURLM_OK;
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

bool HttpClient::Impl::Transfer::hold(const char* data, std::size_t size) {
  if (held.empty()) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return !(refused = true);
    held.reserve(limit);
  }
  if (size > limit - held.size()) return !(refused = true);
  if (impl->meter && !impl->meter(size)) return false;
  held.insert(held.end(), data, data + size);
  return true;
}

namespace {

std::once_flag g_curl_init;

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

Result<std::unique_ptr<HttpClient>> HttpClient::create(
    const TransferOptions& options, std::shared_ptr<std::atomic<bool>> cancel) {
  // Global setup has to run once before the first handle is made, even when several threads create
  // clients.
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
  Impl& s = *impl_;
  if (auto it = s.ahead.find(url); it != s.ahead.end()) {
    auto t = std::move(it->second);
    s.ahead.erase(it);
    s.ahead_bytes -= t->limit;
    if (from == 0) return s.adopt(std::move(t), url, sink);
    s.retire(std::move(t));  // a resume asks for the rest only
  }
  return request(url, from > 0 ? std::to_string(from) + "-" : std::string(), sink);
}

bool HttpClient::can_send_ahead(std::string_view url) const {
  const Impl& s = *impl_;
  return !s.multiplexed_origin.empty() && Impl::origin(std::string(url).c_str()) == s.multiplexed_origin;
}

bool HttpClient::send_ahead(const std::string& url, std::uint64_t size) {
  Impl& s = *impl_;
  if (s.ahead.contains(url) || !can_send_ahead(url)) return false;
  auto t = std::make_unique<Impl::Transfer>();
  t->impl = &s;
  if (!s.spare.empty()) {
    t->owned = std::move(s.spare.back());
    s.spare.pop_back();
  } else {
    t->owned.reset(curl_easy_duphandle(s.easy));
    if (!t->owned) return false;
    // Waits for the connection in use rather than opening one of its own; a small receive
    // buffer, as the bodies it holds are small and there are many of them.
    curl_easy_setopt(t->owned.get(), CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(t->owned.get(), CURLOPT_BUFFERSIZE, 64L * 1024);
  }
  t->easy = t->owned.get();
  t->reset(nullptr);
  t->limit = size;
  s.aim(*t, url, "");
  if (curl_multi_add_handle(s.multi, t->easy) != CURLM_OK) return false;
  t->added = true;
  s.ahead_bytes += size;
  s.ahead.emplace(url, std::move(t));
  return true;
}

void HttpClient::drop_ahead(const std::string& url) {
  Impl& s = *impl_;
  auto it = s.ahead.find(url);
  if (it == s.ahead.end()) return;
  s.ahead_bytes -= it->second->limit;
  s.retire(std::move(it->second));
  s.ahead.erase(it);
}

std::size_t HttpClient::ahead_count() const { return impl_->ahead.size(); }
std::uint64_t HttpClient::ahead_bytes() const { return impl_->ahead_bytes; }
void HttpClient::meter_ahead(std::function<bool(std::size_t)> meter) { impl_->meter = std::move(meter); }

GetOutcome HttpClient::get_range(const std::string& url, std::uint64_t first, std::uint64_t last, BodySink& sink) {
  return request(url, std::to_string(first) + "-" + std::to_string(last), sink);
}

GetOutcome HttpClient::request(const std::string& url, const std::string& range, BodySink& sink) {
  return impl_->request(url, range, sink);
}

}  // namespace launcher::platform
