#include "install/stray.hpp"

#include <unordered_set>

#include "lib/log.hpp"

namespace launcher::install {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRemoved = "Removed files";

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string name_text(const fs::path& name) {
  auto u8 = name.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path text_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Data/Cache, and what lies directly in Interface/AddOns unless it is a "blizzard_" folder.
bool is_protected(std::string_view low) {
  if (low == "data/cache") return true;
  if (!low.starts_with("interface/addons/")) return false;
  std::string_view third = low.substr(std::string_view("interface/addons/").size());
  third = third.substr(0, third.find('/'));
  return !third.starts_with("blizzard_");
}

class Walk {
 public:
  Walk(const fs::path& install_dir, const std::vector<FileEntry>& entries) : install_dir_(install_dir) {
    for (const auto& entry : entries) names_.insert(ascii_lower(entry.path));
  }

  std::expected<void, std::error_code> folder(const fs::path& dir, const std::string& rel) {
    std::error_code ec;
    std::vector<fs::directory_entry> listing;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) listing.push_back(*it);
    if (ec == std::errc::no_such_file_or_directory && listing.empty()) return {};
    if (ec) return std::unexpected(ec);
    for (const auto& entry : listing) {
      if (auto r = visit(entry, rel + "/" + name_text(entry.path().filename())); !r) return r;
    }
    return {};
  }

  const std::vector<std::string>& moved() const { return moved_; }

 private:
  std::expected<void, std::error_code> visit(const fs::directory_entry& entry, const std::string& rel) {
    std::string low = ascii_lower(rel);
    if (is_protected(low)) return {};
    std::error_code ec;
    auto status = entry.symlink_status(ec);
    if (ec) return std::unexpected(ec);
    if (fs::is_directory(status)) return folder(entry.path(), rel);
    if (keep(low)) return {};
    fs::path target = install_dir_ / kRemoved / text_path(rel);
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(ec);
    fs::rename(entry.path(), target, ec);
    if (ec) return std::unexpected(ec);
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
};

}  // namespace

std::expected<std::vector<std::string>, std::error_code> clean_stray_files(const fs::path& install_dir,
                                                                          const std::vector<FileEntry>& entries) {
  Walk walk(install_dir, entries);
  for (std::string_view top : {"Data", "Interface"}) {
    fs::path dir = install_dir / top;
    // A linked top folder lies outside the install folder: its files are not ours to move.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(dir, ec))) continue;
    if (auto r = walk.folder(dir, std::string(top)); !r) return std::unexpected(r.error());
  }
  for (const auto& rel : walk.moved()) {
    log::info("moved " + rel + " to \"" + std::string(kRemoved) + "\", not part of the client");
  }
  return walk.moved();
}

}  // namespace launcher::install
