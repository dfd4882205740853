#include "shell/windows/tray.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include "base/log.hpp"
#include "build_config.hpp"
#include "platform/windows/system_error.hpp"

namespace launcher::shell {
namespace {

constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kIconId = 1;
// Item ids start at 1 because the menu call returns 0 when nothing was chosen.
constexpr UINT kOpenItem = 1;
constexpr UINT kQuitItem = 2;

// Cuts text that does not fit and keeps the terminator: a field of 64 characters takes at most 63.
template <std::size_t N>
void copy_text(wchar_t (&target)[N], const std::string& text) {
  std::wstring wide = platform::wide_text(text);
  wcsncpy_s(target, N, wide.c_str(), _TRUNCATE);
}

}  // namespace

NotifyIcon::NotifyIcon(HWND owner, HICON icon, HICON large, MenuHandler on_menu)
    : owner_(owner),
      icon_(icon),
      large_(large != nullptr ? large : icon),
      on_menu_(std::move(on_menu)),
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

NotifyIcon::~NotifyIcon() {
  if (!added_) return;
  NOTIFYICONDATAW icon = data();
  Shell_NotifyIconW(NIM_DELETE, &icon);
}

// The window and the id together name the icon to the shell, so the add, modify and delete calls
// all start from this.
NOTIFYICONDATAW NotifyIcon::data() const {
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = owner_;
  icon.uID = kIconId;
  return icon;
}

bool NotifyIcon::add() {
  NOTIFYICONDATAW icon = data();
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  icon.uCallbackMessage = kTrayMessage;
  icon.hIcon = icon_;
  copy_text(icon.szTip, build::kProductName);
  added_ = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
  if (added_) {
    icon.uVersion = NOTIFYICON_VERSION_4;
    version4_ = Shell_NotifyIconW(NIM_SETVERSION, &icon) != FALSE;
  }
  return added_;
}

// The menu is built anew each time it opens, so new labels show from the next opening.
void NotifyIcon::set_labels(std::string open, std::string quit) {
  open_ = std::move(open);
  quit_ = std::move(quit);
}

Result<void> NotifyIcon::notify(const std::string& title, const std::string& body) {
  if (!added_) return std::unexpected(Error::text("notifications: no notification area"));
  NOTIFYICONDATAW icon = data();
  icon.uFlags = NIF_INFO;
  icon.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  icon.hBalloonIcon = large_;
  copy_text(icon.szInfoTitle, title);
  copy_text(icon.szInfo, body.empty() ? std::string(" ") : body);
  if (!Shell_NotifyIconW(NIM_MODIFY, &icon)) return std::unexpected(Error::text("notifications: " + platform::last_windows_error().message()));
  return {};
}

void NotifyIcon::activate(std::string_view id) { on_menu_(id); }

void NotifyIcon::show_menu(POINT at) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, kOpenItem, platform::wide_text(open_).c_str());
  AppendMenuW(menu, MF_STRING, kQuitItem, platform::wide_text(quit_).c_str());
  SetForegroundWindow(owner_);  // else the menu stays open when the player clicks elsewhere
  UINT chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, owner_, nullptr);
  // The system's note for menus of notification icons: else the next menu may open and close at once.
  PostMessageW(owner_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen == kOpenItem) on_menu_("open");
  if (chosen == kQuitItem) on_menu_("quit");
}

bool NotifyIcon::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // Explorer started again and lost every icon: ours goes back.
    added_ = false;
    if (add()) log::info("tray: the notification area came back; the icon is in it again");
    return true;
  }
  if (message != kTrayMessage) return false;
  // One event per click: version 4 reports the click itself (and the keyboard's Enter and
  // Shift+F10, with the menu's place in wparam) besides the button messages, the older one only those.
  UINT event = LOWORD(lparam);
  POINT at{};
  if (version4_) {
    if (event == NIN_SELECT || event == NIN_KEYSELECT) on_menu_("open");
    at = {GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
    if (event == WM_CONTEXTMENU) show_menu(at);
    return true;
  }
  if (event == WM_LBUTTONUP) on_menu_("open");
  if (event == WM_RBUTTONUP && GetCursorPos(&at)) show_menu(at);
  return true;
}

}  // namespace launcher::shell
