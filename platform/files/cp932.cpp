#include "platform/files/cp932.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/files/sjis.h"

#ifdef TATEGAKI_CP932_TABLE
#include TATEGAKI_CP932_TABLE
#endif

namespace tategaki {
namespace {

// The table, read once from the C library's converter for code page 932:
// one entry per single byte and per lead/trail pair.
struct Cp932Table {
  std::array<char32_t, 256> single{};
  std::vector<char32_t> pairs = std::vector<char32_t>(256 * 256, 0);

  Cp932Table() {
#ifdef TATEGAKI_CP932_TABLE
    // The browser's C library has no converter for the code page: the
    // desktop build's table is compiled in.
    for (int b = 0; b < 256; ++b) single[b] = kCp932Singles[b];
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      for (int trail = 0x40; trail <= 0xFC; ++trail) pairs[lead << 8 | trail] = kCp932Pairs[lead - 0x81][trail - 0x40];
    }
    return;
#endif
    const iconv_t converter = ::iconv_open("UTF-32LE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
      // Without the converter: ASCII and half-width katakana still read.
      for (int b = 0; b < 0x80; ++b) single[b] = static_cast<char32_t>(b);
      for (int b = 0xA1; b <= 0xDF; ++b) single[b] = static_cast<char32_t>(0xFF61 + (b - 0xA1));
      return;
    }
    auto convert = [converter](const char* in, size_t length) -> char32_t {
      char input[2] = {in[0], length > 1 ? in[1] : '\0'};
      uint32_t output[2] = {0, 0};
      char* inPointer = input;
      char* outPointer = reinterpret_cast<char*>(output);
      size_t inLeft = length, outLeft = sizeof output;
      ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
      if (::iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) ||
          inLeft != 0 || outLeft != sizeof output - 4) {
        return 0;
      }
      return static_cast<char32_t>(output[0]);
    };
    for (int b = 0; b < 256; ++b) {
      if (IsSjisLeadByte(static_cast<uint8_t>(b))) continue;
      const char byte = static_cast<char>(b);
      single[b] = convert(&byte, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsSjisLeadByte(static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        pairs[lead << 8 | trail] = convert(pair, 2);
      }
    }
    ::iconv_close(converter);
  }
};

// Built on first use and never changed afterwards.
const Cp932Table& Table() {
  static const Cp932Table table;
  return table;
}

// Code point to code: a single byte below 0x100, else lead << 8 | trail.
// Filled in the order of preference, the first code of a character winning.
struct ReverseTable {
  std::unordered_map<char32_t, uint16_t> codes;

  ReverseTable() {
    const Cp932Table& table = Table();
    auto add = [this](char32_t code, uint16_t bytes) {
      if (code != 0) codes.emplace(code, bytes);
    };
    for (int b = 1; b < 256; ++b) add(table.single[b], static_cast<uint16_t>(b));
    auto addLead = [&](int lead) {
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        add(table.pairs[lead << 8 | trail], static_cast<uint16_t>(lead << 8 | trail));
      }
    };
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (IsSjisLeadByte(static_cast<uint8_t>(lead)) && lead != 0xED && lead != 0xEE) addLead(lead);
    }
    addLead(0xED);
    addLead(0xEE);
  }
};

// One step of UTF-8 decoding at `i`: the code point, with `i` moved past it,
// or nothing for a malformed sequence.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<uint8_t>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length;
  char32_t code;
  char32_t least;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - i < static_cast<size_t>(length)) return std::nullopt;
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (b & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  i += length;
  return code;
}

}  // namespace

char32_t Cp932ToUnicode(uint8_t lead, int trail) {
  const Cp932Table& table = Table();
  if (trail < 0) return IsSjisLeadByte(lead) ? 0 : table.single[lead];
  if (!IsSjisLeadByte(lead) || trail > 0xFF) return 0;
  return table.pairs[lead << 8 | trail];
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Cp932ToUtf8(std::string_view sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<uint8_t>(sjis[i]);
    char32_t code;
    if (IsSjisLeadByte(b)) {
      if (i + 1 >= sjis.size()) break;  // a lead byte at the end is dropped
      code = Cp932ToUnicode(b, static_cast<uint8_t>(sjis[++i]));
    } else {
      code = Cp932ToUnicode(b);
    }
    if (code != 0 || b == 0) AppendUtf8(out, code);
  }
  return out;
}

std::optional<std::string> Cp932ToUtf8Exactly(std::string_view sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<uint8_t>(sjis[i]);
    char32_t code;
    if (IsSjisLeadByte(b)) {
      if (i + 1 >= sjis.size()) return std::nullopt;
      code = Cp932ToUnicode(b, static_cast<uint8_t>(sjis[++i]));
    } else {
      code = Cp932ToUnicode(b);
    }
    if (code == 0) return std::nullopt;
    AppendUtf8(out, code);
  }
  return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
  static const ReverseTable reverse;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto code = NextUtf8(utf8, i);
    if (!code) return std::nullopt;
    const auto found = reverse.codes.find(*code);
    if (found == reverse.codes.end()) return std::nullopt;
    if (found->second >= 0x100) out += static_cast<char>(found->second >> 8);
    out += static_cast<char>(found->second & 0xFF);
  }
  return out;
}

bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (!NextUtf8(bytes, i)) return false;
  }
  return true;
}

bool IsCp932(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      if (i + 1 >= bytes.size()) return false;
      const auto trail = static_cast<uint8_t>(bytes[++i]);
      if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      return false;
    }
  }
  return true;
}

}  // namespace tategaki
