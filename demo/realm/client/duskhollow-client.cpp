// Windows stand-in of the demo realm's game client, the counterpart of the Node script beside
// it. Started in the install folder, it reads WTF\Config.wtf, writes what it saw (working
// folder, its own path, arguments, the configuration's lines and SET values) to
// client-seen.json beside itself, and stays open like a running game for
// DEMO_CLIENT_SECONDS seconds (120 by default).
//   x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -municode -o Duskhollow.exe duskhollow-client.cpp
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text, int length = -1) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();  // the terminating NUL
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// "SET key "value"" in any letter case, leading blanks allowed.
bool set_line(const std::string& line, std::string& key, std::string& value) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.size() < i + 4 || _strnicmp(line.c_str() + i, "set", 3) != 0) return false;
  i += 3;
  std::size_t key_start = line.find_first_not_of(" \t", i);
  if (key_start == i || key_start == std::string::npos) return false;
  std::size_t key_end = line.find_first_of(" \t", key_start);
  if (key_end == std::string::npos) return false;
  std::size_t quote = line.find_first_not_of(" \t", key_end);
  if (quote == std::string::npos || line[quote] != '"') return false;
  key = line.substr(key_start, key_end - key_start);
  std::size_t close = line.find('"', quote + 1);
  value = line.substr(quote + 1, close == std::string::npos ? std::string::npos : close - quote - 1);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[32768];
  DWORD self_length = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring here(self, self_length);
  here = here.substr(0, here.find_last_of(L"\\/"));
  wchar_t cwd[32768];
  GetCurrentDirectoryW(32768, cwd);

  std::ifstream config(L"WTF\\Config.wtf", std::ios::binary);
  bool found = static_cast<bool>(config);
  std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end == std::string::npos ? text.size() : end + 1;
  }

  std::string seen = "{\n  \"pid\": " + std::to_string(GetCurrentProcessId()) + ",\n  \"cwd\": " + json_string(utf8(cwd)) +
                     ",\n  \"executable\": " + json_string(utf8(self, static_cast<int>(self_length))) + ",\n  \"args\": [";
  for (int i = 1; i < argc; ++i) seen += (i > 1 ? ", " : "") + json_string(utf8(argv[i]));
  seen += "],\n  \"configFound\": " + std::string(found ? "true" : "false") +
          ",\n  \"crlf\": " + (text.find("\r\n") != std::string::npos ? "true" : "false") + ",\n  \"lines\": [";
  std::string settings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    seen += (i > 0 ? ", " : "") + json_string(lines[i]);
    std::string key, value;
    if (set_line(lines[i], key, value)) settings += (settings.empty() ? "" : ", ") + json_string(key) + ": " + json_string(value);
  }
  seen += "],\n  \"settings\": {" + settings + "}\n}\n";

  // Written beside, then renamed into place: a reader never sees half a file.
  std::wstring out = here + L"\\client-seen.json";
  std::ofstream((out + L".tmp").c_str(), std::ios::binary | std::ios::trunc) << seen;
  MoveFileExW((out + L".tmp").c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING);

  const char* seconds_text = std::getenv("DEMO_CLIENT_SECONDS");
  long seconds = seconds_text != nullptr ? std::strtol(seconds_text, nullptr, 10) : 120;
  std::printf("duskhollow-client (Windows): staying open %ld s\n", seconds);
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000);
  return 0;
}
