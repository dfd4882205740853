#pragma once
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/wait.hpp"

namespace launcher::testing {

// How the server answers one file.
enum class Serve {
  Normal,         // 200 with the whole file; 206 with the rest for "Range: bytes=N-"; 416 past the end
  IgnoreRange,    // always 200 with the whole file
  NotFound,       // 404
  Unsatisfiable,  // 416
  WrongOnce,      // wrong bytes (same length) the first time, then Normal
  WrongAlways,    // always wrong bytes
  DropHalfway,    // sends half of what it owes, then drops the connection
  Stall,          // sends a few bytes, then nothing until the server stops
  Redirect,       // 302 to the same path under /moved/
  RedirectAway,   // 302 to the address given with redirect_to
  Oversize,       // 200 declaring and sending the file and 1 MiB more
  OversizeChunked,  // 200 without a length: the file, then junk until the client hangs up
  HugeLength,     // 200 declaring 10 GB; sends the file and 1 MiB more, then hangs up
  OversizeRange,  // 206 whose Content-Range runs 1000 bytes past the file; Normal without Range
  Drip,           // 2 bytes every 100 ms
  OtherRange,     // a closed Range gets a 206 for the bytes after the ones asked for; Normal otherwise
  OtherBytes,     // a closed Range gets the right length of other bytes; Normal otherwise
  StallRange,     // a closed Range gets half its bytes, then nothing until the server stops
  Held,           // 200: 16 bytes, then the rest once release() is called
  WrongStart,     // 206 to any Range, with the whole file and "Content-Range: bytes 0-…"
  RefuseRange,    // 416 to any Range; 200 with the whole file without
};

// An in-process download server on loopback, plain or TLS, that misbehaves on request.
class FileServer {
 public:
  FileServer() : server_(std::make_unique<httplib::Server>()) { start(); }
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  FileServer(const std::string& cert, const std::string& key)
      : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())) {
    start();
  }
#endif
  ~FileServer() {
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  void put(const std::string& path, std::string content, Serve serve = Serve::Normal) {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(content), serve};
  }
  void redirect_to(const std::string& path, std::string location) {
    put(path, "", Serve::RedirectAway);
    std::lock_guard lock(mutex_);
    locations_[path] = std::move(location);
  }
  // Lets Held answers go on.
  void release() { released_ = true; }
  std::string base_url(std::string_view scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
  }
  // The Range header of each request for `path`, "" when it had none.
  std::vector<std::string> ranges(const std::string& path) {
    std::lock_guard lock(mutex_);
    return ranges_[path];
  }
  // Every requested path, in the order asked.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string user_agent() {
    std::lock_guard lock(mutex_);
    return user_agent_;
  }
  // Body bytes sent for `path` by the answers that send it whole at once.
  std::size_t sent(const std::string& path) {
    std::lock_guard lock(mutex_);
    return sent_[path];
  }

 private:
  struct File {
    std::string content;
    Serve serve;
  };

  void start() {
    // One request per connection. A kept-alive one would make the server's stop wait for it
    // (seconds per test under Wine), and one the server closes while idle races the client's
    // next request on it: Wine's WinHTTP then reads no answer (12152) on a loaded machine.
    server_->set_keep_alive_max_count(1);
    // The handlers answer Range themselves; the library's own slicing would hide faults.
    server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      const_cast<httplib::Request&>(req).ranges.clear();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    if (!testing::wait_until([this] { return server_->is_running(); })) throw std::runtime_error("file server did not start");
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path.substr(1);
    bool moved = path.starts_with("moved/");
    if (moved) path = path.substr(6);
    std::string range = req.get_header_value("Range");
    File file;
    int count = 0;
    {
      std::lock_guard lock(mutex_);
      user_agent_ = req.get_header_value("User-Agent");
      requests_.push_back(path);
      auto it = files_.find(path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      file = it->second;
      if (!moved) ranges_[path].push_back(range);
      count = static_cast<int>(ranges_[path].size());
    }
    struct Counted {
      FileServer& server;
      const std::string& path;
      const httplib::Response& res;
      ~Counted() { server.count(path, res); }
    } counted{*this, path, res};
    switch (file.serve) {
      case Serve::NotFound: res.status = 404; return;
      case Serve::Unsatisfiable: res.status = 416; return;
      case Serve::IgnoreRange: return whole(res, file.content);
      case Serve::WrongOnce:
        if (count == 1) return whole(res, wrong(file.content));
        return normal(res, file.content, range);
      case Serve::WrongAlways: return whole(res, wrong(file.content));
      case Serve::DropHalfway: return drop_halfway(res, file.content, range);
      case Serve::Stall: return stall(res, file.content);
      case Serve::Redirect:
        if (moved) return normal(res, file.content, range);
        res.status = 302;
        res.set_header("Location", "/moved/" + path);
        return;
      case Serve::RedirectAway: {
        std::lock_guard lock(mutex_);
        res.status = 302;
        res.set_header("Location", locations_[path]);
        return;
      }
      case Serve::Oversize: return whole(res, file.content + junk(1 << 20));
      case Serve::OversizeChunked: return endless(res, file.content);
      case Serve::HugeLength: return huge_length(res, file.content);
      case Serve::OversizeRange: return oversize_range(res, file.content, range);
      case Serve::Drip: return drip(res, file.content);
      case Serve::OtherRange: return other_range(res, file.content, range);
      case Serve::OtherBytes: return other_bytes(res, file.content, range);
      case Serve::StallRange: return stall_range(res, file.content, range);
      case Serve::Held: return held(res, file.content);
      case Serve::WrongStart:
        if (range.empty()) return whole(res, file.content);
        res.status = 206;
        res.set_header("Content-Range", "bytes 0-" + std::to_string(file.content.size() - 1) + "/" +
                                            std::to_string(file.content.size()));
        res.set_content(file.content, "application/octet-stream");
        return;
      case Serve::RefuseRange:
        if (range.empty()) return whole(res, file.content);
        res.status = 416;
        return;
      case Serve::Normal: return normal(res, file.content, range);
    }
  }

  // After each answer: what it sent of the file, when it sent it in one piece.
  void count(const std::string& path, const httplib::Response& res) {
    std::lock_guard lock(mutex_);
    sent_[path] += res.body.size();
  }

  static std::string wrong(std::string content) {
    for (char& c : content) c = static_cast<char>(c ^ 0x5A);
    return content.empty() ? std::string("x") : content;
  }

  static std::string junk(std::size_t size) { return std::string(size, '#'); }

  void endless(httplib::Response& res, const std::string& content) {
    auto body = std::make_shared<std::string>(content);
    res.status = 200;
    res.set_chunked_content_provider("application/octet-stream",
                                     [this, body](std::size_t offset, httplib::DataSink& sink) {
                                       if (stopping_ || offset > (64u << 20)) return false;
                                       if (offset == 0) return sink.write(body->data(), body->size());
                                       static const std::string block = junk(64 * 1024);
                                       return sink.write(block.data(), block.size());
                                     });
  }

  void huge_length(httplib::Response& res, const std::string& content) {
    auto body = std::make_shared<std::string>(content + junk(1 << 20));
    res.status = 200;
    res.set_content_provider(10'000'000'000ULL, "application/octet-stream",
                             [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;
                               return sink.write(body->data(), body->size());
                             });
  }

  static void oversize_range(httplib::Response& res, const std::string& content, const std::string& range) {
    if (range.empty()) return whole(res, content);
    std::size_t from = range_start(range);
    std::string body = content.substr(from) + junk(1000);
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(from + body.size() - 1) +
                                        "/" + std::to_string(content.size() + 1000));
    res.set_content(body, "application/octet-stream");
  }

  void drip(httplib::Response& res, const std::string& content) {
    auto body = std::make_shared<std::string>(content);
    res.status = 200;
    res.set_content_provider(body->size(), "application/octet-stream",
                             [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (stopping_) return false;
                               std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               return sink.write(body->data() + offset, std::min<std::size_t>(2, body->size() - offset));
                             });
  }

  static std::size_t range_start(const std::string& range) {
    return range.starts_with("bytes=") ? std::stoull(range.substr(6)) : 0;
  }

  static void whole(httplib::Response& res, const std::string& content) {
    res.status = 200;
    res.set_content(content, "application/octet-stream");
  }

  // The last byte of "bytes=N-M", or of the file for "bytes=N-".
  static std::size_t range_last(const std::string& range, const std::string& content) {
    auto dash = range.find('-');
    if (dash == std::string::npos || dash + 1 == range.size()) return content.size() - 1;
    return std::min<std::size_t>(std::stoull(range.substr(dash + 1)), content.size() - 1);
  }
  static bool closed_range(const std::string& range) { return !range.empty() && !range.ends_with("-"); }

  static void part(httplib::Response& res, const std::string& content, std::size_t from, std::size_t last,
                   std::string body) {
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/" +
                                        std::to_string(content.size()));
    res.set_content(std::move(body), "application/octet-stream");
  }

  static void normal(httplib::Response& res, const std::string& content, const std::string& range) {
    if (range.empty()) return whole(res, content);
    std::size_t from = range_start(range);
    if (from >= content.size()) {
      res.status = 416;
      return;
    }
    std::size_t last = range_last(range, content);
    part(res, content, from, last, content.substr(from, last - from + 1));
  }

  static void other_range(httplib::Response& res, const std::string& content, const std::string& range) {
    if (!closed_range(range)) return normal(res, content, range);
    std::size_t from = range_start(range) + 1, last = std::min(range_last(range, content) + 1, content.size() - 1);
    part(res, content, from, last, content.substr(from, last - from + 1));
  }

  void stall_range(httplib::Response& res, const std::string& content, const std::string& range) {
    if (!closed_range(range)) return normal(res, content, range);
    std::size_t from = range_start(range), last = range_last(range, content);
    auto body = std::make_shared<std::string>(content.substr(from, last - from + 1));
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/" +
                                        std::to_string(content.size()));
    res.set_content_provider(body->size(), "application/octet-stream",
                             [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write(body->data(), body->size() / 2);
                                 return true;
                               }
                               (void)testing::wait_until([this] { return stopping_.load(); }, std::chrono::minutes(1));
                               return false;
                             });
  }

  static void other_bytes(httplib::Response& res, const std::string& content, const std::string& range) {
    if (!closed_range(range)) return normal(res, content, range);
    std::size_t from = range_start(range), last = range_last(range, content);
    part(res, content, from, last, wrong(content.substr(from, last - from + 1)));
  }

  void drop_halfway(httplib::Response& res, const std::string& content, const std::string& range) {
    std::size_t from = range.empty() ? 0 : range_start(range);
    auto rest = std::make_shared<std::string>(content.substr(from));
    res.status = range.empty() ? 200 : 206;
    res.set_content_provider(rest->size(), "application/octet-stream",
                             [rest](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // the second call: hang up
                               sink.write(rest->data(), rest->size() / 2);
                               return true;
                             });
  }

  void stall(httplib::Response& res, const std::string& content) {
    auto body = std::make_shared<std::string>(content);
    res.status = 200;
    res.set_content_provider(body->size(), "application/octet-stream",
                             [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 sink.write(body->data(), std::min<std::size_t>(body->size(), 16));
                                 return true;
                               }
                               // Held until the server stops, or a minute for a client that never gives up.
                               (void)testing::wait_until([this] { return stopping_.load(); }, std::chrono::minutes(1));
                               return false;
                             });
  }

  void held(httplib::Response& res, const std::string& content) {
    auto body = std::make_shared<std::string>(content);
    res.status = 200;
    res.set_content_provider(body->size(), "application/octet-stream",
                             [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0) return sink.write(body->data(), std::min<std::size_t>(body->size(), 16));
                               (void)testing::wait_until([this] { return released_ || stopping_; }, std::chrono::minutes(1));
                               return !stopping_ && sink.write(body->data() + offset, body->size() - offset);
                             });
  }

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> released_ = false;
  std::mutex mutex_;
  std::map<std::string, File> files_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::map<std::string, std::string> locations_;
  std::vector<std::string> requests_;
  std::map<std::string, std::size_t> sent_;
  std::string user_agent_;
};

}  // namespace launcher::testing
