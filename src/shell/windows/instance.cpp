#include "shell/windows/instance.hpp"

#include "base/log.hpp"
#include "platform/windows/system_error.hpp"

namespace launcher::shell {

InstanceClaim claim_instance() {
  InstanceClaim claim;
  claim.mutex = CreateMutexW(nullptr, FALSE, kInstanceMutex);
  DWORD error = GetLastError();
  if (claim.mutex == nullptr) {
    // Held by another account in this session (a "run as"): that one is not ours to wake.
    log::warn("instance: no single-launcher guard: " + platform::windows_error(error).message());
    return claim;
  }
  claim.another_runs = error == ERROR_ALREADY_EXISTS;
  return claim;
}

bool show_running_instance() {
  // The first start makes its window right after the mutex: a start that is under way gets a
  // moment to make it.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (HWND found = FindWindowW(kInstanceClass, nullptr); found != nullptr) {
      DWORD process = 0;
      GetWindowThreadProcessId(found, &process);
      AllowSetForegroundWindow(process);
      return PostMessageW(found, kShowYourself, 0, 0) != FALSE;
    }
    Sleep(100);
  }
  return false;
}

}  // namespace launcher::shell
