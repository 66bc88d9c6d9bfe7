// Finding the key of an archive scrambled by another archiver. The key's
// fill value and transform are each archiver's own choice, so a game's own
// archive may open under neither of our keys; its 12 final key bytes can
// still be read off the archive's known structure: the magic and version,
// the zero high bytes of sizes and offsets, and the name, file and
// directory tables, whose every name must agree with its search key,
// length and parity. A candidate is accepted only when the whole header and
// every table hold under it, and only when the structure decides every key
// byte; otherwise there is no key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/archive_key.h"
#include "platform/files/byte_source.h"

namespace tategaki {

struct KeyRecovery {
  std::optional<ArchiveKey> key;
  std::string why;  // when there is no key: the reason
  // Bytes of the head block unscrambled and read to check keys: bounded
  // by a multiple of the file's size, whatever the archive holds.
  uint64_t work = 0;
};

KeyRecovery RecoverArchiveKey(ByteSource& source);

// True when the header and every table of the archive hold under `key`:
// the magic, a known version, the head block inside the file, every
// directory entry pointing at its own directory FileEntry and at a parent
// directory, every FileEntry's name in the name table with a search key,
// length and parity that agree with the name as spelt, every file's data
// inside the file.
bool ArchiveHoldsUnderKey(ByteSource& source, const ArchiveKey& key);

// The key as 24 hexadecimal digits, and back (nullopt unless exactly 24).
std::string KeyToHex(const ArchiveKey& key);
std::optional<ArchiveKey> KeyFromHex(std::string_view hex);

}  // namespace tategaki
