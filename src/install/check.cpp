#include "install/check.hpp"

#include "install/error.hpp"
#include "install/file_meta.hpp"
#include "install/paths.hpp"
#include "install/records.hpp"
#include "settings/settings.hpp"

namespace launcher::install {
namespace {

// Optimistic: a present file of the right size counts unless its record names another digest.
bool current(const std::optional<FileMeta>& meta, const FileEntry& entry, const RecordMap& records) {
  if (!meta || !meta->regular || meta->size != entry.size) return false;
  if (records.empty()) return true;
  auto row = records.find(entry.path);
  return row == records.end() || row->second.sha256 == entry.sha256;
}

std::string_view state_of(const InstallPlan& plan, const Manifest& manifest) {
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
  return out;
}

std::expected<Json, std::string> check_install(const platform::Environment& env, const Manifest& manifest) {
  auto loaded = settings::load_settings(env);
  if (!loaded) return std::unexpected(loaded.error());
  auto dir = settings::install_dir(env, *loaded);
  if (!dir) return std::unexpected(dir.error());
  auto file = settings::records_file(env);
  if (!file) return std::unexpected(file.error());
  RecordMap records = load_records(*file);

  InstallPlan plan;
  FolderMeta folder(*dir);
  for (const auto& entry : manifest.files) {
    auto relative = client_relative(entry.path);
    if (!relative) return std::unexpected(error_code(InstallError::unsafe(entry.path)));
    if (!current(folder.read(*relative), entry, records)) plan.add(entry);
  }
  auto dir_text = path_json(*dir);
  if (!dir_text) return std::unexpected(dir_text.error());
  Json out = Json::object();
  out["state"] = std::string(state_of(plan, manifest));
  out["installDir"] = std::move(*dir_text);
  out["plan"] = plan_json(plan);
  return out;
}

}  // namespace launcher::install
