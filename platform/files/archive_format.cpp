#include "platform/files/archive_format.h"

namespace tategaki {

ArchiveLayout LayoutForVersion(uint16_t version) {
  ArchiveLayout layout{};
  layout.version = version;
  if (version >= 6) {
    layout.headerSize = 48;
    layout.fieldWidth = 8;
    layout.fileEntrySize = 64;
    layout.directoryEntrySize = 32;
    layout.dataStartAt = 8;
    layout.nameTableStartAt = 16;
    layout.fileTableStartAt = 24;
    layout.directoryTableStartAt = 32;
    layout.codePageAt = 40;
    layout.nameRuleFlagAt = 44;
    layout.attributesAt = 8;
    layout.timesAt = 16;
    layout.dataAddressAt = 40;
    layout.dataSizeAt = 48;
    layout.packedSizeAt = 56;
  } else {
    layout.headerSize = version >= 4 ? 28 : 24;
    layout.fieldWidth = 4;
    layout.fileEntrySize = version >= 2 ? 44 : 40;
    layout.directoryEntrySize = 16;
    layout.dataStartAt = 8;
    layout.nameTableStartAt = 12;
    layout.fileTableStartAt = 16;
    layout.directoryTableStartAt = 20;
    layout.codePageAt = version >= 4 ? 24 : 0;
    layout.nameRuleFlagAt = 0;
    layout.attributesAt = 4;
    layout.timesAt = 8;
    layout.dataAddressAt = 32;
    layout.dataSizeAt = 36;
    layout.packedSizeAt = version >= 2 ? 40 : 0;
  }
  layout.hasPackedSize = version >= 2;
  layout.hasCodePage = version >= 4;
  layout.keyBySize = version >= 5;
  return layout;
}

DoubleByteRule RuleForCodePage(uint32_t codePage) {
  switch (codePage) {
    case 936:
    case 949:
    case 950:
      return DoubleByteRule::kAnyHighByte;
    default:
      return DoubleByteRule::kShiftJis;
  }
}

bool BeginsTwoByteCharacter(uint8_t b, DoubleByteRule rule) {
  if (rule == DoubleByteRule::kAnyHighByte) return b >= 0x80;
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

SearchKey MakeSearchKey(std::string_view name, DoubleByteRule rule) {
  SearchKey key;
  for (size_t i = 0; i < name.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(name[i]);
    if (b == '\\' || b == '/') break;
    if (BeginsTwoByteCharacter(b, rule) && i + 1 < name.size()) {
      key.bytes.push_back(b);
      key.bytes.push_back(static_cast<uint8_t>(name[++i]));
      continue;
    }
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    key.bytes.push_back(b);
  }
  for (uint8_t b : key.bytes) key.parity = static_cast<uint16_t>(key.parity + b);
  key.units = static_cast<uint16_t>((key.bytes.size() + 4) / 4);
  key.bytes.resize(size_t{key.units} * 4, 0);
  return key;
}

}  // namespace tategaki
