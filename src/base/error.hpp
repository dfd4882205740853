#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace launcher {

// What a failure is, for the page; a closed set. The page receives `answer()`.
enum class Code {
  Disk,
  Network,
  Http,
  Corrupt,
  Unsafe,
  Busy,
  Running,
  Cancelled,
  NotFound,
  Launch,
  Unknown,   // something threw that nobody expected
  Argument,  // a call's arguments: the detail is the answer, as the command layer words it
  Shell,     // a desktop service failed: the detail is the answer ("autostart: …")
};

// One failure crossing a module edge: a code, and a detail that only the log sees.
// It is logged once, where a command or shell operation answers, never where it is made.
struct Error {
  Code code;
  std::string detail;

  static Error disk(std::string detail) { return {Code::Disk, std::move(detail)}; }
  static Error disk(const std::error_code& ec) { return {Code::Disk, ec.message()}; }
  static Error argument(std::string text) { return {Code::Argument, std::move(text)}; }

  // What the page receives: the code's word, or the text itself for Argument and Shell.
  std::string answer() const;
  // "busy", "running" and argument errors are answered without a log line.
  bool logged() const;
  // "code: detail" (Shell: the detail alone, which already names its service).
  std::string log_line() const;
};

std::string_view code_name(Code code);

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Code code, std::string detail = {}) {
  return std::unexpected(Error{code, std::move(detail)});
}

}  // namespace launcher

// Propagates a failed Result: `auto x = TRY(f());` gives the value or returns f's error.
#define TRY(expr)                                                          \
  __extension__({                                                 \
    auto&& try_result_ = (expr);                                           \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                                        \
  })
