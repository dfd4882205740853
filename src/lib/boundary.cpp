/*
 * Funnels the outcome of a page call, returned or thrown, through answer, which yields either the
 * JSON value or the error's answer string.
 */
#include "lib/boundary.hpp"

#include <filesystem>

#include "base/log.hpp"

namespace launcher {

CommandResult answer(Result<Json> result) {
  if (result) return std::move(*result);
  const Error& error = result.error();
  if (error.logged()) log::warn(error.log_line());
  return std::unexpected(error.answer());
}

CommandResult answer_call(const std::function<Result<Json>()>& call) {
  Result<Json> result = fail(Code::Unknown);
  try {
    result = call();
  } catch (const std::filesystem::filesystem_error& e) {
    // Caught ahead of std::exception, its base class, whose handler would otherwise report a disk
    // error as Unknown.
    result = std::unexpected(Error::disk(e.what()));
  } catch (const std::exception& e) {
    result = fail(Code::Unknown, e.what());
  } catch (...) {
    result = fail(Code::Unknown, "an unknown exception");
  }
  return answer(std::move(result));
}

}  // namespace launcher
