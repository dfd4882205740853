/*
 * Takes arguments, standard streams and stop events from Windows: arguments come out as UTF-8,
 * streams pass bytes unchanged, and a stop event only sets the caller's flag.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/console.hpp"
#include "platform/windows/system_error.hpp"

namespace launcher::platform {
namespace {

std::atomic<bool>* g_stop = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  if (g_stop == nullptr) return FALSE;
  g_stop->store(true);
  return TRUE;  // the command ends itself, cancelled, and answers
}

}  // namespace

std::vector<std::string> command_arguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return out;
  // Starts at 1 to skip the program name.
  for (int i = 1; i < count; ++i) out.push_back(utf8_text(wide[i]));
  LocalFree(wide);
  return out;
}

void binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void raise_on_stop_request(std::atomic<bool>* flag) {
  // Set before the handler is registered, because Windows runs the handler on a thread of its own.
  g_stop = flag;
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

}  // namespace launcher::platform
