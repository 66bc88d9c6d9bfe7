// Shift-JIS as Windows code page 932 reads it: the NEC and IBM extensions
// and the user-defined area included, half-width katakana as single bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tategaki {

// The Unicode code point of a single byte (`trail` < 0) or of a lead byte
// and its trail byte; 0 when the code page maps it to no character.
char32_t Cp932ToUnicode(uint8_t lead, int trail = -1);

// The whole string in UTF-8; characters that map to nothing are left out,
// as is a lead byte at the end.
std::string Cp932ToUtf8(std::string_view sjis);

// The whole string in UTF-8, or nothing when a byte or pair maps to no
// character or a lead byte ends the string: for names, where a character
// quietly left out would change what the name means.
std::optional<std::string> Cp932ToUtf8Exactly(std::string_view sjis);

// Well-formed UTF-8 in code page 932, choosing among the code page's
// duplicate codes as Windows does (JIS rows first, then the NEC row 13,
// then the IBM extensions; never the NEC-selected copies of the IBM
// extensions); nothing when the UTF-8 is malformed or a character has no
// form in the code page.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// True when `bytes` is well-formed Shift-JIS (code page 932): every lead
// byte followed by a trail byte, no byte the code page leaves unused.
bool IsCp932(std::string_view bytes);

// Appends a code point to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace tategaki
