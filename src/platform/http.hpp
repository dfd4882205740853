#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace launcher::platform {

struct TransferOptions {
  // Extra trusted authority (PEM file) on top of the system's roots; verification stays on.
  std::optional<std::string> ca_file;
  // A connection that delivers less than `min_rate` bytes a second for this long ends the
  // file with Network: a server dripping bytes must not hold a run for days.
  std::chrono::seconds stall_limit{60};
  long min_rate = 1024;
  // Time allowed to reach the server (TCP and TLS); 0 keeps the HTTP client's own.
  std::chrono::seconds connect_limit{0};
  // The Accept header, when a particular type is asked for.
  std::optional<std::string> accept;
  // When set, a redirect is followed only to an address it accepts; otherwise the transfer
  // fails before anything is sent there.
  std::function<bool(std::string_view url)> follow;
};

// What the server declared about a response before its body.
struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> length;  // Content-Length, when given
  // The last byte of a 206's "Content-Range: bytes first-last/…", when given and well-formed.
  std::optional<std::uint64_t> range_last;
  // Its first byte, likewise.
  std::optional<std::uint64_t> range_first;
};

// A header's whole value read as a decimal count of bytes; nothing when it is anything else.
std::optional<std::uint64_t> header_number(std::string_view value);

// The last byte that a 206's "Content-Range: bytes first-last/total" names; nothing when the
// value is not of that form (both back ends read the header with it).
std::optional<std::uint64_t> content_range_last(std::string_view value);
std::optional<std::uint64_t> content_range_first(std::string_view value);

// The statuses whose Location is followed (never 300 or 304).
inline bool followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Receives one response. The head comes first, once, before any chunk (for an empty body,
// after the response). Returning false stops the transfer.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual bool on_status(const ResponseHead& head) = 0;
  virtual bool on_chunk(const char* data, std::size_t size) = 0;
  // Bytes of a response sent ahead of its turn, held in memory until now: the meter of the
  // look-ahead already counted them as they arrived.
  virtual bool on_held_chunk(const char* data, std::size_t size) { return on_chunk(data, size); }
};

struct GetOutcome {
  enum class End { Complete, Stopped, Cancelled, Failed };
  End end = End::Failed;
  std::string error;  // the HTTP client's text when Failed
  // The response was asked for ahead of its turn and was still coming when its turn came.
  bool sent_ahead = false;
};

// One client for a whole run, so connections are reused. TLS verification is always on,
// proxies are the system's, redirects are followed, and only http and https are spoken; a
// request that starts on https never leaves it.
class HttpClient {
 public:
  // Fails with Network when the client cannot be set up.
  static Result<std::unique_ptr<HttpClient>> create(
      const TransferOptions& options, std::shared_ptr<std::atomic<bool>> cancel);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `url`, from byte `from` on when it is not 0 (an open Range). The cancel flag is
  // watched while waiting for the network too, so a stalled server cannot hold a cancel.
  GetOutcome get(const std::string& url, std::uint64_t from, BodySink& sink);
  // GET bytes `first` to `last` of `url`, both included: a closed Range.
  GetOutcome get_range(const std::string& url, std::uint64_t first, std::uint64_t last, BodySink& sink);

  // Look-ahead: whole GETs asked for before their turn, all on the one HTTP/2 connection a
  // response already came over, their bodies held in memory until get() asks for the same
  // address from byte 0. A held response that failed, was cut or did not answer 2xx is
  // forgotten there and asked for again. Without such a connection (HTTP/1.1, or on
  // Windows) nothing is sent ahead and every request waits for its turn.
  //
  // Whether a request for `url` would share a multiplexed connection already in use.
  bool can_send_ahead(std::string_view url) const;
  // Asks for `url` now; its body may hold at most `size` bytes (more ends it). False when it
  // was not sent (already asked for, or no multiplexed connection).
  bool send_ahead(const std::string& url, std::uint64_t size);
  // Drops what is held for `url`, when its turn passed without get() taking it.
  void drop_ahead(const std::string& url);
  // Requests sent ahead and not taken yet, and the bytes they may hold in all.
  std::size_t ahead_count() const;
  std::uint64_t ahead_bytes() const;
  // Counts each byte of a response that arrives ahead of its turn (the speed cap); false
  // stops that response.
  void meter_ahead(std::function<bool(std::size_t)> meter);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  // `range` is the Range header's value after "bytes=", or empty for none.
  GetOutcome request(const std::string& url, const std::string& range, BodySink& sink);
  std::unique_ptr<Impl> impl_;
};

}  // namespace launcher::platform
