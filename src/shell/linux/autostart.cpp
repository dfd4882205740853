#include "shell/linux/autostart.hpp"

#include "base/error.hpp"
#include "build_config.hpp"
#include "platform/files.hpp"
#include "platform/paths.hpp"

namespace launcher::shell {

Result<std::filesystem::path> autostart_file(const platform::Environment& env) {
  // Same XDG rule as the settings folder, one level up.
  return TRY(platform::roaming_data_dir(env).transform_error(as_text)).parent_path() / "autostart" / (std::string(build::kAppId) + ".desktop");
}

std::string quote_exec_argument(const std::string& argument) {
  // Desktop entry Exec rules: reserved characters inside double quotes take a backslash, and
  // the value as a whole is a string, whose own escaping doubles every backslash again.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else if (c == '\n' || c == '\r') {
      quoted += ' ';  // a line break would end the entry
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string autostart_entry(const std::filesystem::path& program) {
  // GLib looks the program up before it undoes %%, so a path with % would never be found and
  // the entry would be dropped: a shell, found on PATH, starts it instead. Not `env`, which
  // takes a path holding = for a variable.
  std::string command = quote_exec_argument(program.string());
  if (program.string().find('%') != std::string::npos) {
    command = "sh -c " + quote_exec_argument("exec \"$0\" \"$@\"") + " " + command;
  }
  return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=" + build::kProductName + "\n" +
         "Exec=" + command + " --minimized\n" + "Terminal=false\n" + "X-GNOME-Autostart-enabled=true\n";
}

Result<bool> autostart_enabled(const platform::Environment& env) {
  auto file = TRY(autostart_file(env));
  auto text = platform::read_file(file);
  if (!text) return false;
  // A user or desktop may switch an entry off without deleting it.
  return text->find("\nHidden=true") == std::string::npos &&
         text->find("\nX-GNOME-Autostart-enabled=false") == std::string::npos;
}

Result<void> enable_autostart(const platform::Environment& env, const std::filesystem::path& program) {
  auto file = TRY(autostart_file(env));
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(Error::text(ec.message()));
  return platform::write_file_atomic(file, autostart_entry(program), platform::FileAccess::Shared).transform_error(as_text);
}

Result<void> disable_autostart(const platform::Environment& env) {
  auto file = TRY(autostart_file(env));
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec) return std::unexpected(Error::text(ec.message()));
  return {};
}

}  // namespace launcher::shell
