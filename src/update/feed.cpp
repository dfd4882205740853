/*
 * Turns a feed body into the update this system could take, or into nothing when the running
 * version is at least as new. read_feed checks the version and the descriptive fields, compares
 * versions, and only then looks for the url and signature, under "platforms" or at the top level.
 * It leaves failed_before and packaged at their defaults; describe passes on to the page whatever
 * those fields hold by then.
 */
#include "update/feed.hpp"

#include <cctype>

#include "update/failure.hpp"
#include "update/version.hpp"

namespace launcher::update {
namespace {

// A field that must be a string when present; null counts as absent.
Result<std::optional<std::string>> optional_text(const Json& feed, const char* key) {
  auto it = feed.find(key);
  if (it == feed.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return updater_failure(std::string("the feed's ") + key + " is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

// Needs both strings to be present but does not look into them: an empty url or signature passes
// here and is left to the later address and signature checks.
Result<void> read_entry(const Json& entry, const std::string& where, Update& out) {
  if (!entry.is_object()) return updater_failure(where + " is not an object");
  auto url = entry.find("url");
  auto signature = entry.find("signature");
  if (url == entry.end() || !url->is_string()) return updater_failure(where + " has no url");
  if (signature == entry.end() || !signature->is_string()) return updater_failure(where + " has no signature");
  out.url = url->get<std::string>();
  out.signature = signature->get<std::string>();
  return {};
}

// Reads exactly count digits. The length is tested first, so a caller may ask beyond the end of a
// short text and simply get false.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    // The cast matters: isdigit is undefined for negative values, which a plain char holds for
    // non-ASCII bytes on many platforms.
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// The month must already be 1 to 12, since it indexes the table. February 2000 has 29 days
// (divisible by 400), February 1900 has 28.
int days_in(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The order guards the indexing: digits checks its own bounds, then the size test makes s[4] to
  // s[19] readable. Twenty characters is the shortest form, as in "2026-12-13T15:04:05Z".
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
      !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
    return false;
  }
  // The month range is tested before days_in uses it. Second 60 is let through because RFC 3339
  // allows leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > days_in(year, month) || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (s[at] == '.') {
    // Skips the point, so a fraction needs at least one digit: "05.Z" is refused, "05.25Z" goes on
    // to the zone.
    std::size_t start = ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    if (at == start) return false;
  }
  std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") return true;
  int zh, zm;
  // An offset is exactly six characters, such as "+01:00"; the size test both protects the indexes
  // and refuses trailing text.
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2, zh) && zone[3] == ':' &&
         digits(zone, 4, 2, zm) && zh <= 23 && zm <= 59;
}

Result<std::optional<Update>> read_feed(std::string_view body, std::string_view current,
                                        std::span<const std::string> platform_keys) {
  auto parsed = parse_json(body);
  if (!parsed) return updater_failure("the feed is not JSON: " + parsed.error().detail);
  const Json& feed = *parsed;
  if (!feed.is_object()) return updater_failure("the feed is not an object");

  auto version_field = feed.find("version");
  // "name" is used only when "version" is absent; a "version" that is not a string fails instead
  // of falling back.
  if (version_field == feed.end()) version_field = feed.find("name");
  if (version_field == feed.end() || !version_field->is_string()) return updater_failure("the feed has no version");
  std::string text = version_field->get<std::string>();
  auto published = parse_version(text);
  if (!published) return updater_failure("the feed's version \"" + text + "\" is not a semantic version");
  auto running = parse_version(current);
  if (!running) return updater_failure("this launcher's version \"" + std::string(current) + "\" is not a semantic version");

  Update out;
  out.version = std::string(without_leading_v(text));
  out.body = TRY(optional_text(feed, "notes"));
  out.date = TRY(optional_text(feed, "pub_date"));
  if (out.date && !is_rfc3339(*out.date)) return updater_failure("the feed's pub_date \"" + *out.date + "\" is not RFC 3339");
  // Placed before the entry lookup, so a feed that offers nothing newer is no error even if it
  // lacks this system. A malformed note or date has already failed by then.
  if (compare(*published, *running) <= 0) return std::optional<Update>();

  if (auto platforms = feed.find("platforms"); platforms != feed.end()) {
    if (!platforms->is_object()) return updater_failure("the feed's platforms is not an object");
    bool found = false;
    // The order of platform_keys is the preference: the first key the feed has wins, and a broken
    // entry under it fails the whole read instead of trying the next key.
    for (const auto& key : platform_keys) {
      if (auto entry = platforms->find(key); entry != platforms->end()) {
        TRY(read_entry(*entry, "the feed's entry " + key, out));
        out.platform = key;
        found = true;
        break;
      }
    }
    if (!found) return updater_failure("the feed has no entry for this system");
  } else {
    // out.platform stays empty here, which later lets the signed comment name any of the
    // configured platform keys.
    TRY(read_entry(feed, "the feed", out));
  }
  out.raw = feed;
  return std::optional<Update>(std::move(out));
}

Json describe(const Update& update, std::string_view current) {
  return Json{{"currentVersion", current},
              {"version", update.version},
              {"date", update.date ? Json(*update.date) : Json()},
              {"body", update.body ? Json(*update.body) : Json()},
              {"rawJson", update.raw},
              {"failedBefore", update.failed_before ? Json(*update.failed_before) : Json()},
              {"packaged", update.packaged}};
}

}  // namespace launcher::update
