#include "install/stray.hpp"

#include <unordered_set>

#include "install/paths.hpp"
#include "platform/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;
using Step = Result<void>;

constexpr std::string_view kRemoved = "Removed files";


// Data/Cache, and what lies directly in Interface/AddOns unless it is a "blizzard_" folder.
bool is_protected(std::string_view low) {
  if (low == "data/cache") return true;
  if (!low.starts_with("interface/addons/")) return false;
  std::string_view third = low.substr(std::string_view("interface/addons/").size());
  third = third.substr(0, third.find('/'));
  return !third.starts_with("blizzard_");
}

// Creates "Removed files" and the folders of `rel` inside it, each a real folder: a link among
// them would carry strays out of the install folder.
Step real_folders(const fs::path& install_dir, const fs::path& rel) {
  fs::path at = install_dir;
  for (const auto& part : fs::path(kRemoved) / rel) {
    at /= part;
    std::error_code ec;
    auto status = fs::symlink_status(at, ec);
    if (status.type() == fs::file_type::not_found) {
      fs::create_directory(at, ec);
      if (ec) return std::unexpected(Error::disk(at, ec));
      continue;
    }
    if (ec) return std::unexpected(Error::disk(at, ec));
    if (status.type() != fs::file_type::directory) {
      return std::unexpected(Error::disk(at, std::make_error_code(std::errc::not_a_directory)));
    }
  }
  return {};
}

class Walk {
 public:
  Walk(const fs::path& install_dir, const std::vector<FileEntry>& entries) : install_dir_(install_dir) {
    names_.reserve(entries.size());
    // Compared as the files they resolve to: "Data//a.MPQ" names "Data/a.MPQ".
    for (const auto& entry : entries) {
      if (auto relative = client_relative(entry.path)) {
        platform::fold_name_case(*relative);
        names_.insert(std::move(*relative));
      }
    }
  }

  // `dir` is the folder's full path as text, `rel` its path relative to the install folder.
  Step folder(const std::string& dir, const std::string& rel) {
    auto listing = platform::list_folder(dir);
    if (!listing && listing.error().system == std::errc::no_such_file_or_directory) return {};
    auto entries = TRY(std::move(listing));
    std::string child_rel = rel + "/";
    for (const auto& entry : entries) {
      child_rel.resize(rel.size() + 1);
      child_rel += entry.name;
      if (auto r = visit(entry, dir, child_rel); !r) return r;
    }
    return {};
  }

  const std::vector<std::string>& moved() const { return moved_; }

 private:
  Step visit(const platform::ListedEntry& entry, const std::string& dir, const std::string& rel) {
    low_.assign(rel);
    platform::fold_name_case(low_);
    if (is_protected(low_)) return {};
    // Add-ons shared between installs through a link stay exempt as a whole.
    if (low_ == "interface/addons" && !entry.folder) return {};
    if (entry.folder) return folder(dir + "/" + entry.name, rel);
    if (keep(low_)) return {};
    std::string full = dir + "/" + entry.name;
    std::error_code ec;
    fs::path rel_path = platform::utf8_path(rel);
    if (auto r = real_folders(install_dir_, rel_path.parent_path()); !r) return r;
    fs::path target = install_dir_ / kRemoved / rel_path;
    fs::rename(platform::utf8_path(full), target, ec);
    if (ec) return std::unexpected(Error::disk(platform::utf8_path(full), ec));
    moved_.push_back(rel);
    return {};
  }

  bool keep(const std::string& low) const {
    if (names_.contains(low)) return true;
    return low.ends_with(".part") && names_.contains(low.substr(0, low.size() - 5));
  }

  const fs::path& install_dir_;
  std::unordered_set<std::string> names_;
  std::vector<std::string> moved_;
  std::string low_;  // reused: one allocation for the whole walk
};

}  // namespace

Result<std::vector<std::string>> clean_stray_files(const fs::path& install_dir, const std::vector<FileEntry>& entries) {
  Walk walk(install_dir, entries);
  for (std::string_view top : {"Data", "Interface"}) {
    fs::path dir = install_dir / top;
    // A linked top folder lies outside the install folder: its files are not ours to move.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(dir, ec))) continue;
    if (auto r = walk.folder(platform::path_text(dir), std::string(top)); !r) return std::unexpected(r.error());
  }
  for (const auto& rel : walk.moved()) {
    log::info("moved " + rel + " to \"" + std::string(kRemoved) + "\", not part of the client");
  }
  return walk.moved();
}

}  // namespace launcher::install
