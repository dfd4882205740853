#pragma once
#include <expected>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "base/json.hpp"

namespace launcher {

// What the page receives: one JSON value, or one error string (a code or an argument-error text).
using CommandResult = std::expected<Json, std::string>;

// The one failure boundary of page calls, commands and shell operations alike: anything thrown
// becomes an error, a failure is logged once (code and detail; never a secret, which no detail
// holds), and the page gets the answer string.
CommandResult answer_call(const std::function<Result<Json>()>& call);
CommandResult answer(Result<Json> result);

}  // namespace launcher
