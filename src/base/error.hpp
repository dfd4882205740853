#pragma once
#include <expected>
#include <filesystem>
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
  Unknown,  // something threw that nobody expected
  Text,     // the detail is the answer, as it stands ("autostart: …", a call's argument error)
};

// One failure crossing a module edge: a code, and a detail that only the log sees.
// It is logged once, where a command or shell operation answers, never where it is made.
struct Error {
  Code code;
  std::string detail;
  // The caller's own mistake (a call's arguments): answered without a log line.
  bool quiet = false;

  static Error disk(std::string detail) { return {Code::Disk, std::move(detail)}; }
  // Names the path it failed on: "disk: Not a directory" alone sends nobody anywhere.
  static Error disk(const std::filesystem::path& path, const std::error_code& ec);
  static Error argument(std::string text) { return {Code::Text, std::move(text), true}; }

  // What the page receives: the code's word, or the text itself for Text.
  std::string answer() const;
  // "busy", "running" and argument errors are answered without a log line.
  bool logged() const;
  // "code: detail" (Text: the detail alone, which already names its service).
  std::string log_line() const;
};

std::string_view code_name(Code code);

// std::expected that must not be dropped: a failure nobody looks at is lost.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  // A plain std::expected from code that spells the type out.
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}
};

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
