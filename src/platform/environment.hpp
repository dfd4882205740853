#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace launcher::platform {

// Reads environment variables. Injected so that tests can pose as another user or system.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The process's own environment.
const Environment& process_environment();

// Takes a variable out of the process's own environment, so programs it starts (or the
// launcher restarted in its place) no longer see it.
void remove_process_variable(const std::string& name);

// Whether a variable is one that only the embedded view reads (WebKit's and its script engine's
// own, and the launcher's override of the view's compositing): the game goes without it. Windows
// passes the name in upper case.
bool view_only_variable(std::string_view name);

// Whether a variable is the launcher's own and no business of the game it starts: the view's
// (above), the launcher's settings (DUSKHOLLOW_…) and the sanitizers' of a test build, which
// would make a game built with them behave as the launcher's tests asked. Windows passes the
// name in upper case.
bool launcher_only_variable(std::string_view name);

// A fixed set of variables, for tests.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> get(std::string_view name) const override;
  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace launcher::platform
