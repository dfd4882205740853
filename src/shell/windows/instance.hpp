#pragma once
#include <windows.h>

namespace launcher::shell {

// One launcher per user session. The first start holds the mutex and a hidden top-level window
// of the class kInstanceClass (top-level, so FindWindowW finds it); a later start, and the setup
// program, reach the running launcher through that window: kShowYourself brings its main window
// forward, kQuitRequest ends it as the tray's "quit" does. The setup program relies on these
// names and numbers.
inline constexpr const wchar_t* kInstanceMutex = L"Local\\gg.tallowmere.launcher.instance";
inline constexpr const wchar_t* kInstanceClass = L"DuskhollowInstance";
inline constexpr UINT kShowYourself = WM_APP + 10;
inline constexpr UINT kQuitRequest = WM_APP + 11;

struct InstanceClaim {
  HANDLE mutex = nullptr;     // held for the process's life; null when the claim could not be made
  bool another_runs = false;  // the mutex was there already
};

// Claims the user's session for this launcher.
InstanceClaim claim_instance();

// Asks the launcher that holds the claim to show itself, letting it take the foreground; false
// when its window does not appear (a launcher that is ending).
bool show_running_instance();

}  // namespace launcher::shell
