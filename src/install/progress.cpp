#include "install/progress.hpp"

namespace launcher::install {

std::string_view phase_word(Phase phase) {
  switch (phase) {
    case Phase::Verify: return "verify";
    case Phase::Download: return "download";
    case Phase::Done: return "done";
    case Phase::Space: return "space";
    case Phase::Stray: return "stray";
  }
  return "done";
}

std::string_view verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok: return "ok";
    case Verdict::Missing: return "missing";
    case Verdict::Different: return "different";
  }
  return "different";
}

Json Progress::to_json() const {
  // Appended in place: a run sends one event per client file, tens of thousands of them.
  Json out = Json::object();
  auto& fields = static_cast<Json::object_t::Container&>(*out.get_ptr<Json::object_t*>());
  fields.reserve(7);
  fields.emplace_back("phase", phase_word(phase));
  fields.emplace_back("file", file);
  fields.emplace_back("verdict", verdict ? Json(verdict_word(*verdict)) : Json(nullptr));
  fields.emplace_back("doneBytes", done_bytes);
  fields.emplace_back("totalBytes", total_bytes);
  fields.emplace_back("filesDone", files_done);
  fields.emplace_back("filesTotal", files_total);
  return out;
}

void ProgressSink::send_space(std::uint64_t to_come, std::uint64_t free, std::uint64_t files) {
  Json payload = Progress{Phase::Space, "", std::nullopt, 0, to_come, 0, files}.to_json();
  payload["freeBytes"] = free;
  try {
    if (events_) events_(payload);
  } catch (const std::exception&) {
    // The run fails with "disk" all the same.
  }
}

void ProgressSink::send_strays(std::uint64_t files) {
  try {
    if (events_) events_(Progress{Phase::Stray, "", std::nullopt, 0, 0, files, files}.to_json());
  } catch (const std::exception&) {
    // The files are set aside all the same; the record of it is the log.
  }
}

void ProgressSink::send(const Progress& progress) {
  if (progress.phase == Phase::Download) {
    auto now = std::chrono::steady_clock::now();
    if (last_download_emit_ && now - *last_download_emit_ < std::chrono::milliseconds(100)) return;
    last_download_emit_ = now;
  }
  try {
    if (events_) events_(progress.to_json());
  } catch (const std::exception&) {
    // A page that cannot take an event must not stop the run.
  }
}

}  // namespace launcher::install
