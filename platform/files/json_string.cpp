/*
 * Builds the quoted literal in a single pass over the bytes.
 */
#include "platform/files/json_string.h"

#include <cstdio>

namespace tategaki {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Without the cast, UTF-8 bytes from 0x80 up could be negative chars and land in the
    // control-character branch.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace tategaki
