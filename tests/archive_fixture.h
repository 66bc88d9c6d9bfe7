// Small archives written byte by byte from the format's own tables, without
// the archiver, so the reader is checked against the layout itself.
//
// The tree of every fixture:
//   Read.me     stored, "plain"
//   sys/        a directory
//     bg01.jpg  stored, "picture" (a name of 8 bytes: 3 units of key)
//   pack.txt    compressed from version 2 on (an escaped literal and an
//               overlapping match), stored below that
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tategaki::test {

struct FixtureOptions {
  uint16_t version = 6;
  bool scrambled = true;  // false: plain bytes, read through the fall-back key
  uint32_t codePage = 932;
  uint32_t nameRuleFlag = 0;
  // The first file's name as stored (original spelling and search key).
  std::string firstName = "Read.me";
  std::string firstKey = "READ.ME";
};

struct FixtureArchive {
  std::vector<uint8_t> bytes;
  uint32_t headerSize, width, fileEntrySize, directoryEntrySize;
  uint64_t dataStart, headStart, fileTableStart, directoryTableStart;
  // File offset of FileEntry i: 0 root, 1 first file, 2 sys, 3 pack.txt, 4 bg01.jpg.
  uint64_t FileEntryAt(int i) const { return headStart + fileTableStart + i * fileEntrySize; }
  uint64_t DirectoryEntryAt(int i) const {
    return headStart + directoryTableStart + i * directoryEntrySize;
  }
  // Writes `value` little-endian at `offset` (for unscrambled fixtures).
  void Patch(uint64_t offset, uint64_t value, uint32_t size);
};

inline const std::string kPackedContents = std::string("ab\x07" "ab\x07" "ab\x07" "ab\x07" "z");

FixtureArchive BuildFixtureArchive(const FixtureOptions& options);

}  // namespace tategaki::test

namespace tategaki::test {

// An archive (version 5) whose head block holds two trees of two entries
// each, one under `key` and one under `key` with bytes 8 to 11 changed
// (left in `other`): the header's fields read as the first tree's under one
// key and the second's under the other, so that its structure holds as
// well under both.
std::vector<uint8_t> BuildTiedArchive(const std::array<uint8_t, 12>& key, std::array<uint8_t, 12>& other);

// A version-5 archive crafted against key recovery: one long name, and a
// head block of about `headBytes` filled with file entries that all name
// it. Scrambled under `key` (12 bytes).
std::vector<uint8_t> BuildRepeatedNameArchive(uint64_t headBytes, const std::array<uint8_t, 12>& key);

}  // namespace tategaki::test
