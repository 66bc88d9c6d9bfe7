// The byte layout of an archive, shared by the reader and the archiver.
// All integers are little-endian.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tategaki {

inline constexpr uint16_t kArchiveMagic = 0x5844;  // "DX"
inline constexpr uint16_t kArchiveNewestVersion = 6;
inline constexpr uint64_t kDirectoryAttribute = 0x10;
inline constexpr uint64_t kArchiveNoDirectory = ~uint64_t{0};

// Where each header field and table field sits in a given version.
struct ArchiveLayout {
  uint16_t version;
  uint32_t headerSize;       // 24, 28 or 48
  uint32_t fieldWidth;       // table fields: 4 bytes (0-5) or 8 bytes (6)
  uint32_t fileEntrySize;    // 40, 44 or 64
  uint32_t directoryEntrySize;  // 16 or 32
  bool hasPackedSize;        // versions 2 and later can compress
  bool hasCodePage;          // versions 4 and later
  // Header offsets.
  uint32_t dataStartAt, nameTableStartAt, fileTableStartAt, directoryTableStartAt;
  uint32_t codePageAt, nameRuleFlagAt;  // 0 where absent
  // FileEntry offsets.
  uint32_t attributesAt, timesAt, dataAddressAt, dataSizeAt, packedSizeAt;
  // The key position of the head block is its file offset up to version 4
  // and 0 from version 5; a file's data likewise switches from its file
  // offset to its size.
  bool keyBySize;

  // The value that marks an uncompressed file (all bits set in the field).
  uint64_t NoPackValue() const { return fieldWidth == 8 ? ~uint64_t{0} : 0xFFFFFFFFu; }
};

// Versions 0 to 6; anything else is not an archive.
constexpr bool IsKnownArchiveVersion(uint16_t version) { return version <= kArchiveNewestVersion; }
ArchiveLayout LayoutForVersion(uint16_t version);

// How names are compared: which bytes begin a two-byte character.
enum class DoubleByteRule { kShiftJis, kAnyHighByte };
// 936, 949 and 950 treat every byte from 0x80 as a lead byte; 932 and every
// other value (no code page) use the Shift-JIS rule.
DoubleByteRule RuleForCodePage(uint32_t codePage);
bool BeginsTwoByteCharacter(uint8_t b, DoubleByteRule rule);

// A name as the archive stores and compares it: the part up to the first
// separator, 'a'-'z' upper-cased outside two-byte characters, padded with
// zero bytes to whole 4-byte units and always at least one zero byte.
struct SearchKey {
  std::vector<uint8_t> bytes;  // units * 4 bytes
  uint16_t units = 0;
  uint16_t parity = 0;  // wrapping sum of the copied bytes
};
SearchKey MakeSearchKey(std::string_view name, DoubleByteRule rule);

}  // namespace tategaki
