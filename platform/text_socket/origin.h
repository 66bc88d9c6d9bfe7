// Which web pages may read the text stream. A browser says in the
// handshake's Origin header which page opens the connection; any site the
// reader has open could otherwise follow the story. Pages of this computer
// and texthooker-ui's published page are let in; others only when named.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tategaki {

// texthooker-ui's published page, the usual reader of this stream.
inline constexpr std::string_view kTexthookerUiOrigin = "https://renji-xd.github.io";

// True for a page this computer serves (http or https on localhost,
// 127.0.0.1 or [::1], any port), texthooker-ui's page, one of `allowed`,
// or anything when `allowed` holds "*". A page without an origin ("null":
// a file, or a sandboxed frame that any site can embed) and a file
// (file://) are let in only when `allowed` holds "null". A client that
// sends no Origin is not a web page: it is let in (`origin` empty).
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed);

// What the reader gives --text-origin to let `origin` in: the origin
// itself, or "null" for a file.
std::string OriginToName(std::string_view origin);

// An origin as a reader types it for --text-origin ("https://Example.org/"
// is "https://example.org"), or nothing when it is not one: "*", "null", or
// scheme://host[:port] without a path.
std::optional<std::string> ParseOrigin(std::string_view text);

}  // namespace tategaki
