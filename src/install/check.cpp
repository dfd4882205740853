#include "install/check.hpp"

#include "install/error.hpp"
#include "platform/files.hpp"
#include "install/paths.hpp"
#include "install/records.hpp"

namespace launcher::install {
namespace {

// Optimistic: a present file of the right size counts unless its record names another digest.
bool current(const std::optional<platform::FileMeta>& meta, const FileEntry& entry, const RecordMap& records) {
  // Size and type come first, so a missing or resized file is planned whatever its record says.
  if (!meta || !meta->regular || meta->size != entry.size) return false;
  if (records.empty()) return true;
  auto row = records.find(entry.path);
  // A file without a row counts as current; a row with a different digest puts it in the plan.
  return row == records.end() || row->second.sha256 == entry.sha256;
}

// What a resume would keep of a planned file: its partial file, when it is a regular file no
// longer than the file can be (the transfer drops any other).
std::uint64_t held(const platform::FolderMeta& folder, const std::string& relative, const FileEntry& entry) {
  auto meta = folder.read(relative + ".part");
  return meta && meta->regular && meta->size <= entry.size ? meta->size : 0;
}

std::string_view state_of(const InstallPlan& plan, const Manifest& manifest) {
  // Tested first so that a manifest with no files gives "play", although 0 == 0 would also match
  // "install".
  if (plan.files.empty()) return "play";
  if (plan.files.size() == manifest.files.size()) return "install";
  return "update";
}

}  // namespace

Json plan_json(const InstallPlan& plan) {
  Json files = Json::array();
  for (const auto& entry : plan.files) files.push_back(file_entry_json(entry));
  Json out = Json::object();
  out["files"] = std::move(files);
  out["bytes"] = plan.bytes;
  out["heldBytes"] = plan.held_bytes;
  return out;
}

Result<Json> check_install(const std::filesystem::path& dir, const std::filesystem::path& records_file,
                           const Manifest& manifest) {
  RecordMap records = load_records(records_file);
  InstallPlan plan;
  platform::FolderMeta folder(dir);
  for (const auto& entry : manifest.files) {
    auto relative = client_relative(entry.path);
    if (!relative) return std::unexpected(unsafe_entry(entry.path));
    if (current(folder.read(*relative), entry, records)) continue;
    plan.add(entry);
    plan.held_bytes += held(folder, *relative, entry);
  }
  Json out = Json::object();
  out["state"] = std::string(state_of(plan, manifest));
  out["installDir"] = TRY(path_json(dir));
  out["plan"] = plan_json(plan);
  return out;
}

}  // namespace launcher::install
