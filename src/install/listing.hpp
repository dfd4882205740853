#pragma once
#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace launcher::install {

// One entry of a folder, as the listing itself reports it (links are not followed).
struct ListedEntry {
  std::string name;  // UTF-8 on Windows, the system's bytes elsewhere
  bool folder = false;  // a real folder, not a link to one
};

// Lists a folder given as UTF-8 or system text; "no such file" when it does not exist.
// On POSIX systems the entry types come from the listing, so no file is stat'ed.
std::expected<std::vector<ListedEntry>, std::error_code> list_folder(const std::string& folder);

}  // namespace launcher::install
