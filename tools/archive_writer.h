// Writes archives in any layout version from 0 to 6: the header, the data of
// every file (compressed where that pays off, from version 2), and the head
// block with the name, file and directory tables, all scrambled with the
// archive key exactly as the reader unscrambles them.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/archive_key.h"
#include "tools/lz_encode.h"

namespace tategaki {

// A file or directory to be packed. Names are in code page 932 (Shift-JIS),
// as Windows stores them, and are kept byte for byte.
struct ArchiveNode {
  std::string name;
  bool directory = false;
  std::vector<uint8_t> data;         // files
  std::vector<ArchiveNode> children;  // directories
  uint64_t lastWriteTime = 0;        // Windows FILETIME, 0 when unknown
};

struct PackOptions {
  uint16_t version = 6;
  bool compress = true;
  int level = kLzDefaultLevel;  // of the LZ packing, see LzLevel
  // The key that scrambles the archive: 12 final key bytes given outright,
  // or else the key built from `keyString` (empty: the engine's own key).
  std::optional<ArchiveKey> key{};
  std::string keyString{};
};

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The archive's bytes for the tree under `root` (whose own name is not
// stored). Throws PackError when the tree does not fit the chosen version.
std::vector<uint8_t> BuildArchive(const ArchiveNode& root, const PackOptions& options);

}  // namespace tategaki
