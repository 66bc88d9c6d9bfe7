#include "tests/archive_fixture.h"

#include <algorithm>
#include <array>

#include "platform/files/archive_format.h"
#include "platform/files/archive_key.h"

namespace tategaki::test {
namespace {

using Key = std::array<uint8_t, 12>;

// The key the engine reads its archives with, worked out by hand, so that a
// change to the key's transform shows here instead of being mirrored into
// the fixtures. Without a key string all twelve bytes start as 0xAA
// (1010 1010); then, byte by byte:
//   0: complemented, 0x55            6: rotated left by 1, complemented, 0xAA
//   1: nibbles swapped, 0xAA         7: XOR 0x3C (0x96), nibbles swapped, 0x69
//   2: XOR 0x8A, 0x20                8: rotated left by 6 (0xAA), XOR 0xE1, 0x4B
//   3: swapped, complemented, 0x55   9: complemented (0x55), XOR 0x27, 0x72
//   4: rotated left by 3, 0x55      10: rotated left by 5, 0x55
//   5: XOR 0x5D, 0xF7               11: swapped (0xAA), XOR 0x96, 0x3C
constexpr Key kEngineKey = {0x55, 0xAA, 0x20, 0x55, 0x55, 0xF7, 0xAA, 0x69, 0x4B, 0x72, 0x55, 0x3C};
// The fall-back key: twelve zero bytes, so that plain bytes read as they are.
constexpr Key kFallbackKey = {};

// Byte i of a run that starts at key position k is XORed with key[(k + i) mod 12].
void Scramble(std::vector<uint8_t>& bytes, const Key& key, uint64_t keyPosition) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[(keyPosition + i) % 12];
}

struct Layout {
  uint32_t headerSize, width, fileEntrySize, directoryEntrySize;
};

// The sizes of the format's table, by version.
Layout LayoutOf(uint16_t version) {
  if (version == 6) return {48, 8, 64, 32};
  if (version >= 4) return {28, 4, 44, 16};
  if (version >= 2) return {24, 4, 44, 16};
  return {24, 4, 40, 16};
}

void Put(std::vector<uint8_t>& out, uint64_t value, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

void FixtureArchive::Patch(uint64_t offset, uint64_t value, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

FixtureArchive BuildFixtureArchive(const FixtureOptions& options) {
  const uint16_t v = options.version;
  const Layout layout = LayoutOf(v);
  const uint32_t w = layout.width;
  const uint64_t none = w == 8 ? ~uint64_t{0} : 0xFFFFFFFFu;
  const bool compressed = v >= 2;
  const Key& key = options.scrambled ? kEngineKey : kFallbackKey;

  // Data: "plain" at 0, "picture" at 5, pack.txt at 12.
  const std::string plain = "plain", picture = "picture";
  // DecodedSize 13, BlockSize 17, escape 7; then 'a' 'b', the escape twice
  // (one literal 7), a match (escape, code 5<<3 = 40 written as 41 because it
  // is above the escape, distance byte 2 = distance 3, length 5 + 4 = 9), 'z'.
  const std::vector<uint8_t> block = {13, 0, 0, 0, 17, 0, 0, 0, 7,
                                      'a', 'b', 7, 7, 7, 41, 2, 'z'};
  FixtureArchive archive{};
  archive.headerSize = layout.headerSize;
  archive.width = w;
  archive.fileEntrySize = layout.fileEntrySize;
  archive.directoryEntrySize = layout.directoryEntrySize;
  archive.dataStart = layout.headerSize;

  std::vector<uint8_t> data;
  auto addData = [&](std::vector<uint8_t> bytes, uint64_t dataSize) {
    const uint64_t fileOffset = archive.dataStart + data.size();
    Scramble(bytes, key, v >= 5 ? dataSize : fileOffset);
    data.insert(data.end(), bytes.begin(), bytes.end());
  };
  addData({plain.begin(), plain.end()}, plain.size());
  addData({picture.begin(), picture.end()}, picture.size());
  if (compressed) {
    addData(block, kPackedContents.size());
  } else {
    addData({kPackedContents.begin(), kPackedContents.end()}, kPackedContents.size());
  }
  archive.headStart = archive.dataStart + data.size();

  // Name table.
  std::vector<uint8_t> head;
  const std::pair<std::string, std::string> names[] = {
      {"", ""}, {options.firstName, options.firstKey}, {"sys", "SYS"},
      {"pack.txt", "PACK.TXT"}, {"bg01.jpg", "BG01.JPG"}};
  uint64_t nameAddress[5];
  for (int i = 0; i < 5; ++i) {
    const auto& [original, searchKey] = names[i];
    nameAddress[i] = head.size();
    const uint16_t units = static_cast<uint16_t>((searchKey.size() + 4) / 4);
    uint16_t parity = 0;
    for (unsigned char c : searchKey) parity = static_cast<uint16_t>(parity + c);
    Put(head, units, 2);
    Put(head, parity, 2);
    PutText(head, searchKey);
    head.resize(head.size() + units * 4 - searchKey.size(), 0);
    PutText(head, original);
    head.push_back(0);
  }

  // File table: root, the root's three children, then sys's child.
  archive.fileTableStart = head.size();
  const uint64_t E = layout.fileEntrySize, D = layout.directoryEntrySize;
  struct Entry {
    uint64_t attributes, dataAddress, dataSize, packedSize;
  };
  const Entry entries[] = {
      {0x10, 0, 0, none},
      {0x20, 0, plain.size(), none},
      {0x10, D, 0, none},
      {0x20, 12, kPackedContents.size(), compressed ? block.size() : none},
      {0x20, 5, picture.size(), none},
  };
  for (int i = 0; i < 5; ++i) {
    Put(head, nameAddress[i], w);
    Put(head, entries[i].attributes, w);
    Put(head, 0, 8);  // creation time
    Put(head, 0, 8);  // last access time
    Put(head, 0, 8);  // last write time
    Put(head, entries[i].dataAddress, w);
    Put(head, entries[i].dataSize, w);
    if (v >= 2) Put(head, entries[i].packedSize, w);
  }

  // Directory table: root, then sys.
  archive.directoryTableStart = head.size();
  for (uint64_t field : {uint64_t{0}, none, uint64_t{3}, E}) Put(head, field, w);
  for (uint64_t field : {2 * E, uint64_t{0}, uint64_t{1}, 4 * E}) Put(head, field, w);
  Scramble(head, key, v >= 5 ? 0 : archive.headStart);

  // Header.
  std::vector<uint8_t>& out = archive.bytes;
  PutText(out, "DX");
  Put(out, v, 2);
  Put(out, head.size(), 4);
  if (v == 6) {
    Put(out, archive.dataStart, 8);
    Put(out, archive.headStart, 8);
    Put(out, archive.fileTableStart, 8);
    Put(out, archive.directoryTableStart, 8);
    Put(out, options.codePage, 4);
    Put(out, options.nameRuleFlag, 4);
  } else {
    Put(out, archive.dataStart, 4);
    Put(out, archive.headStart, 4);
    Put(out, archive.fileTableStart, 4);
    Put(out, archive.directoryTableStart, 4);
    if (v >= 4) Put(out, options.codePage, 4);
  }
  Scramble(out, key, 0);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), head.begin(), head.end());
  return archive;
}

}  // namespace tategaki::test

namespace tategaki::test {
namespace {

void PutAt(std::vector<uint8_t>& out, uint64_t at, uint64_t value, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A version-5 archive of the header, one byte of data ('x') and the head
// block given already scrambled, which starts right after the data.
std::vector<uint8_t> Version5Archive(uint64_t fileTable, uint64_t directoryTable, const std::array<uint8_t, 12>& key,
                                     const std::vector<uint8_t>& head) {
  const ArchiveLayout layout = LayoutForVersion(5);
  const uint64_t dataStart = layout.headerSize, headStart = dataStart + 1;
  std::vector<uint8_t> header(layout.headerSize, 0);
  PutAt(header, 0, kArchiveMagic, 2);
  PutAt(header, 2, 5, 2);
  PutAt(header, 4, head.size(), 4);
  PutAt(header, layout.dataStartAt, dataStart, 4);
  PutAt(header, layout.nameTableStartAt, headStart, 4);
  PutAt(header, layout.fileTableStartAt, fileTable, 4);
  PutAt(header, layout.directoryTableStartAt, directoryTable, 4);
  PutAt(header, layout.codePageAt, 932, 4);
  std::vector<uint8_t> data{'x'};
  Scramble(header, key, 0);
  Scramble(data, key, 1);  // keyed by its size from version 5
  std::vector<uint8_t> out = header;
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), head.begin(), head.end());
  return out;
}

}  // namespace

std::vector<uint8_t> BuildRepeatedNameArchive(uint64_t headBytes, const std::array<uint8_t, 12>& key) {
  const ArchiveLayout layout = LayoutForVersion(5);
  // The name and its search key fill half the head block, as far as its
  // units allow; file entries the rest.
  const uint64_t nameLength = std::min<uint64_t>(headBytes / 4, 65535u * 4 - 4);
  const uint64_t units = (nameLength + 4) / 4;
  const uint64_t nameTable = (4 + units * 4 + nameLength + 1 + 3) / 4 * 4;
  const uint64_t entries = std::max<uint64_t>((headBytes - std::min(headBytes, nameTable)) / layout.fileEntrySize, 2);
  const uint64_t fileTable = nameTable, directoryTable = fileTable + entries * layout.fileEntrySize;
  const uint64_t headSize = directoryTable + layout.directoryEntrySize;

  std::vector<uint8_t> head(headSize, 0);
  uint64_t parity = 0;
  for (uint64_t i = 0; i < nameLength; ++i) {
    head[4 + i] = 'A';                   // the search key
    head[4 + units * 4 + i] = 'A';       // the name as spelt
    parity += 'A';
  }
  PutAt(head, 0, units, 2);
  PutAt(head, 2, parity & 0xFFFF, 2);
  // Entry 0 is the root directory; every other is a file of one byte, and
  // every one of them names the same name.
  for (uint64_t e = 0; e < entries; ++e) {
    const uint64_t at = fileTable + e * layout.fileEntrySize;
    PutAt(head, at, 0, 4);
    PutAt(head, at + layout.attributesAt, e == 0 ? kDirectoryAttribute : 0x20, 4);
    PutAt(head, at + layout.dataAddressAt, 0, 4);
    PutAt(head, at + layout.dataSizeAt, e == 0 ? 0 : 1, 4);
    PutAt(head, at + layout.packedSizeAt, layout.NoPackValue(), 4);
  }
  PutAt(head, directoryTable, 0, 4);                         // its own FileEntry
  PutAt(head, directoryTable + 4, layout.NoPackValue(), 4);  // no parent
  PutAt(head, directoryTable + 8, entries - 1, 4);
  PutAt(head, directoryTable + 12, layout.fileEntrySize, 4);

  Scramble(head, key, 0);
  return Version5Archive(fileTable, directoryTable, key, head);
}

std::vector<uint8_t> BuildTiedArchive(const std::array<uint8_t, 12>& key, std::array<uint8_t, 12>& other) {
  const ArchiveLayout layout = LayoutForVersion(5);
  const uint64_t fileEntry = layout.fileEntrySize;
  const uint64_t fileTable = 64;
  // The two directory tables 16 bytes apart, at a multiple of 32: their
  // offsets differ in one bit, which the second key's bytes 8 to 11 take.
  const uint64_t first = (fileTable + 4 * fileEntry + 31) / 32 * 32, second = first + 16;
  const uint64_t headSize = second + layout.directoryEntrySize;
  other = key;
  other[8] = static_cast<uint8_t>(other[8] ^ (first ^ second));

  std::vector<uint8_t> plain(headSize, 0);
  std::vector<bool> secondTree(headSize, false);
  // Each tree: a name ("AAAA" or "BBBB", its own search key), a directory's
  // FileEntry and a file's, and the root's DirectoryEntry.
  auto tree = [&](uint64_t nameAt, char letter, uint64_t entriesAt, uint64_t directoryTable, bool isSecond) {
    auto mark = [&](uint64_t from, uint64_t length) {
      for (uint64_t i = from; i < from + length; ++i) secondTree[i] = isSecond;
    };
    // Two units of four bytes: the search key, then the name as spelt
    // with its terminating zero.
    PutAt(plain, nameAt, 2, 2);
    PutAt(plain, nameAt + 2, 4 * static_cast<uint64_t>(letter), 2);
    for (int i = 0; i < 4; ++i) plain[nameAt + 4 + i] = plain[nameAt + 12 + i] = static_cast<uint8_t>(letter);
    mark(nameAt, 20);
    for (uint64_t e = 0; e < 2; ++e) {
      const uint64_t at = fileTable + entriesAt + e * fileEntry;
      PutAt(plain, at, nameAt, 4);
      PutAt(plain, at + layout.attributesAt, e == 0 ? kDirectoryAttribute : 0x20, 4);
      PutAt(plain, at + layout.dataAddressAt, 0, 4);
      PutAt(plain, at + layout.dataSizeAt, e == 0 ? 0 : 1, 4);
      PutAt(plain, at + layout.packedSizeAt, layout.NoPackValue(), 4);
      mark(at, fileEntry);
    }
    PutAt(plain, directoryTable, entriesAt, 4);                   // its own FileEntry
    PutAt(plain, directoryTable + 4, layout.NoPackValue(), 4);    // no parent
    PutAt(plain, directoryTable + 8, 1, 4);                       // one child
    PutAt(plain, directoryTable + 12, entriesAt + fileEntry, 4);  // from here
    mark(directoryTable, layout.directoryEntrySize);
  };
  tree(0, 'A', 0, first, false);
  tree(32, 'B', 2 * fileEntry, second, true);
  std::vector<uint8_t> underFirst = plain, underSecond = plain;
  Scramble(underFirst, key, 0);
  Scramble(underSecond, other, 0);
  std::vector<uint8_t> head(headSize);
  for (uint64_t i = 0; i < headSize; ++i) head[i] = secondTree[i] ? underSecond[i] : underFirst[i];

  return Version5Archive(fileTable, first, key, head);
}

}  // namespace tategaki::test
