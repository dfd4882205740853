#pragma once
#include <functional>
#include <string_view>

#include "base/json.hpp"
#include "lib/commands.hpp"
#include "shell/common/shell_host.hpp"

namespace launcher::shell {

// Shell operations ("shell:…"); answers on the main thread, at once or later. False when the
// name is not an operation.
using ShellOperation = std::function<bool(std::string_view name, const Json& args, Reply reply)>;

// The "shell:<facility>.<operation>" table of the page (docs/bridge.md), run against `host`.
// Whatever an operation does, the page gets exactly one answer and the launcher lives on.
ShellOperation shell_operations(ShellHost& host);

}  // namespace launcher::shell
