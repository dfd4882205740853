// A stand-in game for Windows tests. Started with no arguments, it finds its records folder in
// the file "<its own path>.records" (UTF-8), writes there its working folder, argument count,
// two environment variables and a copy of "WTF/Config.wtf", then "started", and waits until
// told to exit (a file "exit" in the records folder), until that folder is gone, or a minute.
// Without a records file it ends at once with exit code 0.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string variable(const wchar_t* name, const std::string& otherwise) {
  wchar_t value[4096];
  DWORD n = GetEnvironmentVariableW(name, value, 4096);
  return n == 0 || n >= 4096 ? otherwise : utf8(std::wstring(value, n));
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

int main() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::ifstream sidecar(fs::path(self + L".records"), std::ios::binary);
  if (!sidecar) return 0;
  std::string text((std::istreambuf_iterator<char>(sidecar)), std::istreambuf_iterator<char>());
  fs::path records(std::u8string(text.begin(), text.end()));

  std::wstring cwd(32768, L'\0');
  cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
  write(records / "cwd", utf8(cwd) + "\n");
  int count = 0;
  LocalFree(CommandLineToArgvW(GetCommandLineW(), &count));
  write(records / "argc", std::to_string(count - 1) + "\n");
  write(records / "mark", variable(L"GAME_TEST_MARK", "unset"));
  write(records / "webkit", variable(L"WEBKIT_DISABLE_COMPOSITING_MODE", "unset") + variable(L"DUSKHOLLOW_COMPOSITING", "") +
                                variable(L"JSC_useJIT", "") + variable(L"DUSKHOLLOW_TEST_MARK", "") +
                                variable(L"ASAN_OPTIONS", "") + variable(L"UBSAN_OPTIONS", "") + variable(L"LSAN_OPTIONS", ""));
  CopyFileW(L"WTF\\Config.wtf", (records / "Config.wtf").c_str(), FALSE);
  write(records / "started", "");
  for (int i = 0; i < 600 && fs::is_directory(records) && !fs::exists(records / "exit"); ++i) Sleep(100);
  return 0;
}
