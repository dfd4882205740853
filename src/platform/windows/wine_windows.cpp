#include "platform/wine.hpp"

// Windows starts its own programs: nothing here is ever asked for.
namespace launcher::platform {

bool windows_programs_need_wine() { return false; }

bool runnable_file(const std::filesystem::path& program) {
  std::error_code ec;
  return std::filesystem::is_regular_file(program, ec);
}

std::optional<std::filesystem::path> find_on_path(std::string_view, const Environment&) { return std::nullopt; }

Result<std::string> program_version(const std::filesystem::path&, std::chrono::milliseconds) {
  return fail(Code::Launch, "not asked on Windows");
}

}  // namespace launcher::platform
