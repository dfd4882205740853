#pragma once
#include <string>
#include <string_view>

namespace launcher::platform {

// Appends one argument to a Windows command line as the C runtime and CommandLineToArgvW read
// it back: bare when it needs no quotes, else in quotes with the backslashes before a quote
// (or before the closing one) doubled.
inline void append_command_argument(std::wstring& line, std::wstring_view argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

}  // namespace launcher::platform
