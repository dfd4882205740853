// Stands in for the launcher in the setup program's tests. Each start appends one line to the file
// named by DUSKHOLLOW_STAND_IN_REPORT: its version, then its arguments. "--linger MS" keeps it
// running a while, as a launcher that has not quite exited when the setup program starts.
// "--instance" runs as the launcher's single instance does: it holds the instance mutex and a
// hidden window of the instance class until that window is asked to quit, which it reports;
// with "--stubborn" too, it reports the request and runs on, as a launcher that hangs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef STAND_IN_VERSION
#error "build with -DSTAND_IN_VERSION=\"x.y.z\""
#endif

namespace {

constexpr UINT kQuitRequest = WM_APP + 11;
bool stubborn = false;

void report(const char* line) {
  if (const char* file = std::getenv("DUSKHOLLOW_STAND_IN_REPORT")) {
    if (std::FILE* out = std::fopen(file, "ab")) {
      std::fputs(line, out);
      std::fclose(out);
    }
  }
}

LRESULT CALLBACK instance_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kQuitRequest) {
    report(stubborn ? STAND_IN_VERSION " asked to quit, staying\n" : STAND_IN_VERSION " asked to quit\n");
    if (!stubborn) PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

int run_instance() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\gg.tallowmere.launcher.instance");
  WNDCLASSW type{};
  type.lpfnWndProc = instance_proc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"DuskhollowInstance";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, type.hInstance, nullptr);
  if (mutex == nullptr || window == nullptr) return 1;
  report(STAND_IN_VERSION " instance ready\n");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  ReleaseMutex(mutex);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char line[1024];
  int used = std::snprintf(line, sizeof line, "%s", STAND_IN_VERSION);
  for (int i = 1; i < argc && used < static_cast<int>(sizeof line); ++i) {
    used += std::snprintf(line + used, sizeof line - used, " %s", argv[i]);
  }
  if (used < static_cast<int>(sizeof line) - 1) std::strcat(line, "\n");
  report(line);
  for (int i = 1; i < argc; ++i) stubborn = stubborn || std::strcmp(argv[i], "--stubborn") == 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--instance") == 0) return run_instance();
    if (i + 1 < argc && std::strcmp(argv[i], "--linger") == 0) Sleep(static_cast<DWORD>(std::atoi(argv[i + 1])));
  }
  return 0;
}
