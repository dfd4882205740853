#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "install/error.hpp"

namespace launcher::install {

struct TransferOptions {
  // Extra trusted authority (PEM file) on top of the system's roots; verification stays on.
  std::optional<std::string> ca_file;
  // A connection that delivers less than `min_rate` bytes a second for this long ends the
  // file with Network: a server dripping bytes must not hold a run for days.
  std::chrono::seconds stall_limit{60};
  long min_rate = 1024;
};

// What the server declared about a response before its body.
struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> length;  // Content-Length, when given
  // The last byte of a 206's "Content-Range: bytes first-last/…", when given and well-formed.
  std::optional<std::uint64_t> range_last;
};

// Receives one response. The head comes first, once, before any chunk (for an empty body,
// after the response). Returning false stops the transfer.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual bool on_status(const ResponseHead& head) = 0;
  virtual bool on_chunk(const char* data, std::size_t size) = 0;
};

struct GetOutcome {
  enum class End { Complete, Stopped, Cancelled, Failed };
  End end = End::Failed;
  std::string error;  // the HTTP client's text when Failed
};

// One libcurl handle for a whole run, so connections are reused. TLS verification is always
// on, proxies come from the environment as curl reads them, redirects are followed, and only
// http and https are spoken; a request that starts on https never leaves it.
class HttpClient {
 public:
  static std::expected<std::unique_ptr<HttpClient>, InstallError> create(
      const TransferOptions& options, std::shared_ptr<std::atomic<bool>> cancel);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `url`, from byte `from` on when it is not 0 (an open Range). The cancel flag is
  // watched while waiting for the network too, so a stalled server cannot hold a cancel.
  GetOutcome get(const std::string& url, std::uint64_t from, BodySink& sink);

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace launcher::install
