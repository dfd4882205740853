// Times the engine's own pieces in-process, so the figures hold no process start-up:
//   install_bench hash FILE PASSES          best seconds of hash_file
//   install_bench check ARGS_JSON PASSES    best seconds of the install check
//   install_bench sync ARGS_JSON PASSES     best seconds of a run, and the bytes this process read
//                                           during the last one: from files of any kind, cached or
//                                           not (rchar), and from the storage itself (read_bytes)
// The run trusts the authority in BENCH_CA_FILE as well, when set, and asks for one file after
// another, without look-ahead, when BENCH_ONE_BY_ONE is set.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "install/check.hpp"
#include "install/hash.hpp"
#include "install/sync.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "settings/settings.hpp"
#include "platform/environment.hpp"

namespace {

using namespace launcher;


double best_of(int passes, const std::function<bool()>& body) {
  double best = 1e9;
  for (int i = 0; i < passes; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!body()) std::exit(1);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

struct BytesRead {
  std::uint64_t any = 0;      // rchar: every read(2) of a file; socket receives do not count
  std::uint64_t storage = 0;  // read_bytes: what had to come from the disk
};

BytesRead bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  BytesRead out;
  while (io >> key >> value) {
    if (key == "rchar:") out.any = value;
    if (key == "read_bytes:") out.storage = value;
  }
  return out;
}

install::Manifest manifest_from(const char* file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto json = parse_json(text.str()).value();
  return install::read_manifest(json.at("manifest")).value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::string mode = argv[1];
  int passes = std::stoi(argv[3]);
  log::init({}, log::Console::None);
  const auto& env = platform::process_environment();
  if (mode == "hash") {
    std::filesystem::path file = argv[2];
    std::printf("%.6f\n", best_of(passes, [&] { return install::hash_file(file).has_value(); }));
    return 0;
  }
  auto manifest = manifest_from(argv[2]);
  auto folders = settings::find_user_folders(env).value();
  auto dir = settings::install_dir(folders, settings::load_settings(folders)).value();
  auto records = folders.records_file();
  if (mode == "check") {
    std::printf("%.6f\n", best_of(passes, [&] { return install::check_install(dir, records, manifest).has_value(); }));
    return 0;
  }
  if (mode == "sync") {
    install::SyncContext ctx{dir, records, 0, nullptr, std::make_shared<std::atomic<bool>>(false), {}};
    ctx.transfer.ca_file = env.get("BENCH_CA_FILE");
    ctx.look_ahead = !env.get("BENCH_ONE_BY_ONE");
    BytesRead before;
    double best = best_of(passes, [&] {
      before = bytes_read();
      return install::sync_install(ctx, manifest, false).has_value();
    });
    BytesRead after = bytes_read();
    std::printf("%.6f %llu %llu\n", best, static_cast<unsigned long long>(after.any - before.any),
                static_cast<unsigned long long>(after.storage - before.storage));
    return 0;
  }
  return 2;
}
