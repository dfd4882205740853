/*
 * Lists the direct entries of a folder and marks which are real folders, with one implementation
 * for POSIX and one for Windows. An error partway through discards the entries gathered so far, so
 * a caller doesn't mistake a partial list for a full one.
 */
#include "install/listing.hpp"

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#else
#include <filesystem>
#endif

namespace launcher::install {

#ifndef _WIN32

std::expected<std::vector<ListedEntry>, std::error_code> list_folder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::unexpected(std::error_code(errno, std::system_category()));
  std::vector<ListedEntry> out;
  for (;;) {
    // readdir() returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {  // some file systems leave the type to a stat
      struct stat st {};
      // lstat() rather than stat(), so a link to a folder isn't marked as a folder.
      if (::lstat((folder + "/" + name).c_str(), &st) != 0) {
        // Saved first because closedir() may change errno.
        int error = errno;
        ::closedir(dir);
        return std::unexpected(std::error_code(error, std::system_category()));
      }
      is_folder = S_ISDIR(st.st_mode);
    }
    out.push_back({name, is_folder});
  }
  int error = errno;
  ::closedir(dir);
  if (error != 0) return std::unexpected(std::error_code(error, std::system_category()));
  return out;
}

#else

std::expected<std::vector<ListedEntry>, std::error_code> list_folder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<ListedEntry> out;
  for (fs::directory_iterator it(fs::path(std::u8string(folder.begin(), folder.end())), ec), end; !ec && it != end;
       it.increment(ec)) {
    auto name = it->path().filename().u8string();
    // Checked before is_directory(), which follows links and would report a linked folder as a
    // real one.
    bool link = it->is_symlink(ec);
    if (ec) break;
    bool is_folder = !link && it->is_directory(ec);
    if (ec) break;
    out.push_back({std::string(name.begin(), name.end()), is_folder});
  }
  if (ec) return std::unexpected(ec);
  return out;
}

#endif

}  // namespace launcher::install
