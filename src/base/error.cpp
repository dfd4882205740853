/*
 * Gives an Error its wordings. The page gets answer() and the log gets log_line(), both built on
 * code_name except for a Text error, whose detail stands alone in each.
 */
#include "base/error.hpp"

#include <ostream>

namespace launcher {

std::string_view code_name(Code code) {
  switch (code) {
    case Code::Disk: return "disk";
    case Code::Network: return "network";
    case Code::Http: return "http";
    case Code::Corrupt: return "corrupt";
    case Code::Unsafe: return "unsafe";
    case Code::Busy: return "busy";
    case Code::Running: return "running";
    case Code::Cancelled: return "cancelled";
    case Code::NotFound: return "not_found";
    case Code::Launch: return "launch";
    case Code::Unknown: return "unknown";
    case Code::Text: return "text";
  }
  return "unknown";
}

Error Error::disk(const std::filesystem::path& path, const std::error_code& ec) {
  // u8string is UTF-8 on every system, and its char8_t units are copied one by one because they do
  // not convert to std::string.
  auto text = path.u8string();
  return {Code::Disk, std::string(text.begin(), text.end()) + ": " + ec.message(), false, ec};
}

// A disk error "/a/b: Not a directory" becomes "Not a directory"; the code, the quiet flag and the
// system code are not carried over.
Error as_text(Error error) {
  if (error.system) return Error::text(error.system.message());
  return Error::text(std::move(error.detail));
}

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.log_line(); }

Error Error::about(std::string_view what) && {
  // Calls stack outermost first: about("a"), then about("b"), gives "b: a: detail".
  detail = std::string(what) + ": " + detail;
  return std::move(*this);
}

std::string Error::answer() const {
  if (code == Code::Text) return detail;
  return std::string(code_name(code));
}

bool Error::logged() const { return !quiet && code != Code::Busy && code != Code::Running; }

std::string Error::log_line() const {
  if (code == Code::Text) return detail;
  return std::string(code_name(code)) + ": " + detail;
}

}  // namespace launcher
