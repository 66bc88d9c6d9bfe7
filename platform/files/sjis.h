// Shift-JIS byte classes as Windows code page 932 reads them.
#pragma once

#include <cstdint>

namespace tategaki {

// A byte 0x81-0x9F or 0xE0-0xFC begins a two-byte character; its partner may
// be any byte, '\\' and 'a'-'z' included, so code that scans Shift-JIS for
// separators or letters must step over partners.
constexpr bool IsSjisLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace tategaki
