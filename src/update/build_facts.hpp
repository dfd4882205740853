#pragma once
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace launcher::update {

// What a launcher was built for, as `duskhollow --build-info` prints it: the facts that decide
// whether the players who install it can still be updated afterwards.
struct BuildFacts {
  std::string version;
  std::string origin;      // the site origin, where its feed lives
  std::string update_key;  // the key line of the update public key it trusts ("" without one)
  std::string update_key_id;
  bool test_hooks = false;
  std::string build_type;
};

// The facts as one JSON object ("program": "duskhollow", then camelCase fields).
Json build_facts_json(const BuildFacts& facts);

// Reads what `--build-info` printed; fails when it is not such an object.
Result<BuildFacts> read_build_facts(std::string_view text);

// Whether an update that says `update` may replace the running build that says `running`: it
// must use the same site origin and trust the same update key, and carry test hooks only when
// the running build does. Otherwise the players it reaches would follow another realm or key,
// and no later update of this realm would reach them.
Result<void> check_build_facts(const BuildFacts& update, const BuildFacts& running);

}  // namespace launcher::update
