#pragma once
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

// Windows desktop services behind the page's shell operations.
namespace launcher::shell {

// Start at log-on: a value of HKCU's Run key naming this program with "--minimized".
Result<bool> autostart_enabled();
Result<void> enable_autostart(const std::filesystem::path& program);
Result<void> disable_autostart();

// Hands an address the opener rule allowed to its default handler.
Result<void> shell_open(const std::string& url);

// The system's folder chooser, modal on `owner`: the chosen folder, or nothing on cancel.
Result<std::optional<std::string>> choose_folder(HWND owner, const std::string& title,
                                                 const std::optional<std::string>& start);

// Starts this program again with the same arguments; the error says why it could not.
Result<void> start_again(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The command line of one program and its arguments, quoted as CommandLineToArgvW reads it.
std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace launcher::shell
