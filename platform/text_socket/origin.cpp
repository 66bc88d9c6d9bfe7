/*
 * Decides which web origins may read the story. ParseOrigin turns an entry for the allowed list
 * into lower case without a trailing slash, the form in which OriginAllowed compares it;
 * OriginToName gives the name under which an origin can be listed, with file pages as "null".
 */
#include "platform/text_socket/origin.h"

#include <algorithm>
#include <cctype>

namespace tategaki {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The host of scheme://host[:port], brackets of an IPv6 address kept.
std::string_view HostOf(std::string_view origin) {
  const size_t start = origin.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view rest = origin.substr(start + 3);
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    // After the bracket there may be a port or nothing, so [::1]x gives an empty host and does not
    // pass for [::1].
    if (close == std::string_view::npos || (close + 1 < rest.size() && rest[close + 1] != ':')) return {};
    return rest.substr(0, close + 1);
  }
  return rest.substr(0, rest.find(':'));
}

}  // namespace

bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
  // A client that sends no origin is let in whatever the list says.
  if (origin.empty()) return true;
  std::string lower = Lower(origin);
  // A file's page and a sandboxed frame inside any web site both say
  // "null": which one it is cannot be told, so neither reads the story
  // unless the reader names "null".
  if (lower.starts_with("file://")) lower = "null";
  if (lower == kTexthookerUiOrigin) return true;
  if (lower.starts_with("http://") || lower.starts_with("https://")) {
    const std::string_view host = HostOf(lower);
    // The whole host has to match, with the port ignored: localhost:3000 passes here,
    // localhost.example does not.
    if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") return true;
  }
  // Entries are compared as they stand with the lower-case origin, so they must be in the form
  // ParseOrigin returns.
  return std::any_of(allowed.begin(), allowed.end(),
                     [&lower](const std::string& entry) { return entry == "*" || entry == lower; });
}

std::string OriginToName(std::string_view origin) {
  const std::string lower = Lower(origin);
  return lower.starts_with("file://") ? "null" : std::string(origin);
}

std::optional<std::string> ParseOrigin(std::string_view text) {
  std::string origin = Lower(text);
  if (origin == "*" || origin == "null") return origin;
  // One trailing slash is forgiven; a second one stays and fails the check for "/" below.
  if (origin.ends_with('/')) origin.pop_back();
  const size_t start = origin.find("://");
  if (start == std::string::npos || start == 0) return std::nullopt;
  const bool schemeOk = std::all_of(origin.begin(), origin.begin() + static_cast<std::ptrdiff_t>(start), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  const std::string_view rest = std::string_view(origin).substr(start + 3);
  const bool restOk = !rest.empty() && std::none_of(rest.begin(), rest.end(), [](char c) {
    return c == '/' || c == '?' || c == '#' || c == '@' || std::isspace(static_cast<unsigned char>(c));
  });
  if (!schemeOk || !restOk) return std::nullopt;
  return origin;
}

}  // namespace tategaki
