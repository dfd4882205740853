/*
 * Writes, reads and compares the JSON record of what a launcher was built for. build_facts_json
 * gives one build's facts, read_build_facts turns such text back into the struct, and
 * check_build_facts decides whether one build may replace another. Reading takes the update key
 * either as its two names or as a whole public-key file and reduces both to the same key line, so
 * the comparison handles a single form.
 */
#include "update/build_facts.hpp"

#include "update/failure.hpp"
#include "update/minisign.hpp"

namespace launcher::update {

Json build_facts_json(const BuildFacts& facts) {
  return Json{{"program", "duskhollow"},
              {"version", facts.version},
              {"origin", facts.origin},
              {"updateKeyId", facts.update_key_id},
              {"updateKey", facts.update_key},
              {"testHooks", facts.test_hooks},
              {"buildType", facts.build_type}};
}

Result<BuildFacts> read_build_facts(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  auto json = parse_json(text);
  // The object test comes first because value() throws on any other kind of JSON.
  if (!json || !json->is_object() || json->value("program", Json()) != "duskhollow") {
    return updater_failure("the update does not tell what it was built for (--build-info)");
  }
  BuildFacts facts;
  // Fills out only when the field exists with the JSON type of its target, so get never meets a
  // wrong type; otherwise out keeps its value.
  auto field = [&](const char* name, auto& out) -> bool {
    auto it = json->find(name);
    if (it == json->end()) return false;
    using T = std::remove_reference_t<decltype(out)>;
    if constexpr (std::is_same_v<T, bool>) {
      if (!it->is_boolean()) return false;
    } else {
      if (!it->is_string()) return false;
    }
    out = it->template get<T>();
    return true;
  };
  // A setup program's version block carries the whole public-key file instead of its names.
  std::string public_key;
  bool key_named = false;
  if (field("updatePublicKey", public_key)) {
    key_named = true;
    // A key that cannot be read leaves both names empty without failing here; check_build_facts
    // then refuses it against a running build that has a key.
    if (auto names = public_key_names(public_key)) {
      facts.update_key = names->line;
      facts.update_key_id = names->id;
    }
  } else {
    key_named = field("updateKey", facts.update_key) && field("updateKeyId", facts.update_key_id);
  }
  if (!key_named || !field("version", facts.version) || !field("origin", facts.origin) ||
      !field("testHooks", facts.test_hooks) || !field("buildType", facts.build_type)) {
    return updater_failure("the update's build facts are incomplete: " + std::string(text));
  }
  return facts;
}

Result<void> check_build_facts(const BuildFacts& update, const BuildFacts& running) {
  if (update.origin != running.origin) {
    return updater_failure("the update was built for the site " + update.origin + ", not " + running.origin);
  }
  if (update.update_key != running.update_key) {
    return updater_failure("the update trusts another update key (" +
                           (update.update_key_id.empty() ? std::string("none") : update.update_key_id) + ", not " +
                           running.update_key_id + ")");
  }
  // One-way: a build with test hooks may still be replaced by one without them.
  if (update.test_hooks && !running.test_hooks) return updater_failure("the update is a test build (test hooks)");
  return {};
}

}  // namespace launcher::update
