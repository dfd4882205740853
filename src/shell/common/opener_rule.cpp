/*
 * Decides whether an address may go to the desktop, and in what form. opener_address refuses
 * spaces and control characters, then reads the scheme: a web address with an authority comes back
 * unchanged, while a mail link is rebuilt by mail_link from the parts it accepts.
 */
#include "shell/common/opener_rule.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"

namespace launcher::shell {
namespace {

bool control_or_space(unsigned char c) { return c <= 0x20 || c == 0x7f; }

std::optional<std::string> mail_link(std::string_view rest) {
  rest = rest.substr(0, rest.find('#'));
  auto question = rest.find('?');
  std::string_view address = rest.substr(0, question);
  // The decoded copy serves the checks below; the link itself is built from the address as it was
  // written, escapes included.
  auto plain_address = percent_decoded(address);
  // A decoded ?, & or # could start fields again in a mail program that decodes first.
  if (address.empty() || !plain_address || plain_address->empty() ||
      std::ranges::any_of(*plain_address, [](unsigned char c) {
        return control_or_space(c) || c == '?' || c == '&' || c == '#';
      })) {
    return std::nullopt;
  }
  std::vector<std::string> kept;
  bool subject = false;
  bool body = false;
  std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
  while (!query.empty()) {
    auto field = query.substr(0, query.find('&'));
    // The extra 1 skips the '&'. The last field has none, and min keeps the cut from running past
    // the end.
    query.remove_prefix(std::min(query.size(), field.size() + 1));
    auto equals = field.find('=');
    if (equals == std::string_view::npos) continue;
    auto name = percent_decoded(field.substr(0, equals));
    if (!name) continue;
    std::string lower = ascii_lower(*name);
    bool& seen = lower == "subject" ? subject : body;
    // The first of each name wins: subject=a&cc=b&subject=c keeps just subject=a. For other names
    // seen refers to body, but they are dropped here before it is set.
    if ((lower != "subject" && lower != "body") || seen) continue;
    seen = true;
    kept.push_back(lower + std::string(field.substr(equals)));
  }
  std::string link = "mailto:" + std::string(address);
  for (std::size_t i = 0; i < kept.size(); ++i) link += (i == 0 ? "?" : "&") + kept[i];
  return link;
}

}  // namespace

std::optional<std::string> opener_address(std::string_view url) {
  if (url.empty() || std::ranges::any_of(url, control_or_space)) return std::nullopt;
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string scheme = ascii_lower(url.substr(0, colon));
  auto rest = url.substr(colon + 1);
  if (scheme == "mailto") return mail_link(rest);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  auto parts = split_url(url);
  if (!parts || parts->authority.empty()) return std::nullopt;
  return std::string(url);
}

bool opener_url_allowed(std::string_view url) { return opener_address(url).has_value(); }

}  // namespace launcher::shell
