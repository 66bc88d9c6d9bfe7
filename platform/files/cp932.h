// Shift-JIS as Windows code page 932 reads it: the NEC and IBM extensions
// and the user-defined area included, half-width katakana as single bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tategaki {

// The Unicode code point of a single byte (`trail` < 0) or of a lead byte
// and its trail byte; 0 when the code page maps it to no character.
char32_t Cp932ToUnicode(uint8_t lead, int trail = -1);

// The whole string in UTF-8; characters that map to nothing are left out,
// as is a lead byte at the end.
std::string Cp932ToUtf8(std::string_view sjis);

// Appends a code point to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace tategaki
