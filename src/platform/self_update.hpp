#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/files.hpp"

// How the launcher puts a verified update of itself in place.
namespace launcher::platform {

// The running program's own file, as it was when first asked (ask at start).
Result<std::filesystem::path> running_program();

// Whether this process may replace `program` itself. Fails, saying why, when the program
// belongs to the system's package manager (its folder is not ours to write).
// `dpkg_info` as for installing_package below.
Result<void> can_replace_program(const std::filesystem::path& program,
                                 const std::filesystem::path& dpkg_info = "/var/lib/dpkg/info");

// The system package that installed `program`, if one did. Linux: the dpkg package whose file
// list in `dpkg_info` names it (root may write anywhere, so a writable folder proves nothing).
// Windows: none; the setup program owns the files.
std::optional<std::string> installing_package(const std::filesystem::path& program,
                                              const std::filesystem::path& dpkg_info = "/var/lib/dpkg/info");

// Where the update file is received. Linux: the program's own folder, so the new file is
// renamed over the old one. Windows: a new private temporary folder for the setup program.
Result<std::filesystem::path> update_folder(const std::filesystem::path& program);

// How received update files are named in the update folder: this prefix, then a random part.
inline std::string update_file_prefix(const std::filesystem::path& program) {
  return "." + path_text(program.filename()) + ".update-";
}

// Marks an update file open for writing as being received by this process until it is closed,
// so that another launcher's clean-up leaves it alone.
void hold_update_file(std::FILE* file);

// Called once the update file is written. Linux keeps it open, and so held, until the hand-over;
// Windows closes it, since neither the checks nor the setup program could open it otherwise.
void update_file_written(UniqueFile& file);

// Removes update files that a launcher ended during a download left behind (killed, logged
// out), keeping those another running launcher is still receiving.
void remove_stale_update_files(const std::filesystem::path& program);

// Whether the received file is what this system's hand-over can use, checked before anything is
// replaced or started. Linux: an x86-64 ELF program. Windows: a 64-bit PE program that is an
// NSIS setup program.
Result<void> check_update_file(const std::filesystem::path& file);

// What the verified update program says it was built for (its `--build-info` line), or
// nothing where this system's update file cannot be asked (Windows: a setup program). Fails
// when the program does not answer, or ends with an error.
Result<std::optional<std::string>> ask_build_facts(const std::filesystem::path& file);

// Whether an update file may also be a ZIP archive holding the setup program (Windows).
bool update_archives_accepted();

// Keys of this system in the update feed's platform map, in the order they are looked up.
std::vector<std::string> update_platform_keys();

// What the caller does once the update is in place.
enum class Handover {
  Restart,  // the new program is in place; the page asks for the restart
  Exit,     // a setup program was started and replaces our files: end the process at once
};

// Puts the verified update file in place. Linux: fsync, the old program's mode, and an atomic
// rename over it. Windows: starts the setup program passively ("/P /UPDATE"), asking it to
// start the launcher again.
Result<Handover> hand_over_update(const std::filesystem::path& program, const std::filesystem::path& file);

}  // namespace launcher::platform
