/*
 * Reads environment variables as text and sorts out the names that a started game should not get.
 * Both Environment classes answer nothing for a missing variable. The process's own environment is
 * read anew on each get(), so remove_process_variable() takes effect for the next one.
 */
#include "platform/environment.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace launcher::platform {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override {
#ifdef _WIN32
    // The wide environment, as UTF-8: the narrow one is in the ANSI code page.
    std::wstring wide_name(name.begin(), name.end());
    const wchar_t* value = _wgetenv(wide_name.c_str());
    if (value == nullptr) return std::nullopt;
    // With length -1 the size counts the terminating NUL: "abc" needs 4 bytes, the last of which
    // is popped below. A value that cannot be converted reads as empty, not as missing.
    int size = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
#else
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
  }
};

}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment env;
  return env;
}

void remove_process_variable(const std::string& name) {
#ifdef _WIN32
  // An empty value deletes the variable on Windows.
  _putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

bool view_only_variable(std::string_view name) {
  return name.starts_with("WEBKIT_") || name.starts_with("JSC_") || name == "DUSKHOLLOW_COMPOSITING";
}

bool launcher_only_variable(std::string_view name) {
  // Matched by ending, so ASAN_OPTIONS and UBSAN_OPTIONS are both caught.
  return view_only_variable(name) || name.starts_with("DUSKHOLLOW_") || name.ends_with("SAN_OPTIONS") ||
         name.ends_with("SAN_SYMBOLIZER_PATH");
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

}  // namespace launcher::platform
