#pragma once
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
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
  // The system's own code, where a system call failed: for a caller that tells one failure
  // from another (a folder that is not there), and for wording of its own.
  std::error_code system{};

  static Error disk(std::string detail) { return {Code::Disk, std::move(detail)}; }
  // Names the path it failed on: "disk: Not a directory" alone sends nobody anywhere.
  static Error disk(const std::filesystem::path& path, const std::error_code& ec);
  static Error argument(std::string text) { return {Code::Text, std::move(text), true}; }
  // A failure shown as its text alone ("opener: …", a program that would not start).
  static Error text(std::string text) { return {Code::Text, std::move(text)}; }

  // What the page receives: the code's word, or the text itself for Text.
  std::string answer() const;
  // The same failure, said of something: "<what>: <detail>".
  Error about(std::string_view what) &&;

  // "busy", "running" and argument errors are answered without a log line.
  bool logged() const;
  // "code: detail" (Text: the detail alone, which already names its service).
  std::string log_line() const;
};

std::string_view code_name(Code code);

// The one conversion at a seam, used with transform_error: a desktop service answers the page
// in words of its own, so a failure from below arrives as its text, the system's own message
// where a system call failed (without the path the log line names).
Error as_text(Error error);

// For transform_error: the failure said of `what`, as Error::about does.
inline auto within(std::string what) {
  return [what = std::move(what)](Error error) { return std::move(error).about(what); };
}

// Test output and the like: the log line.
std::ostream& operator<<(std::ostream& out, const Error& error);

// std::expected that must not be dropped: a failure nobody looks at is lost.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  // A plain std::expected from code that spells the type out.
  Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}

  // std::expected's own, which not every standard library has yet; the type stays a Result.
  template <class F>
  Result transform_error(F&& f) && {
    if (*this) return std::move(*this);
    return std::unexpected(std::forward<F>(f)(std::move(*this).error()));
  }
  template <class F>
  Result transform_error(F&& f) const& {
    if (*this) return *this;
    return std::unexpected(std::forward<F>(f)(this->error()));
  }
};

inline std::unexpected<Error> fail(Code code, std::string detail = {}) {
  return std::unexpected(Error{code, std::move(detail)});
}

}  // namespace launcher

namespace launcher::detail {
// TRY's value: nothing for Result<void> (whose value() not every compiler finds), else the value.
template <class R>
auto try_value(R&& result) {
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>) return std::forward<R>(result).value();
}
}  // namespace launcher::detail

// Propagates a failed Result: `auto x = TRY(f());` gives the value or returns f's error.
#define TRY(expr)                                                             \
  __extension__({                                                             \
    auto&& try_result_ = (expr);                                              \
    if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
    ::launcher::detail::try_value(std::move(try_result_));                    \
  })
