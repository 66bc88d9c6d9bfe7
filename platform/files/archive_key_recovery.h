// Finding the key of an archive scrambled by another archiver. The key's
// fill value and transform are each archiver's own choice, so a game's own
// archive may open under neither of our keys; its 12 final key bytes can
// still be read off the archive's known structure: the magic and version
// give four bytes and the head block's start; four more give its size and
// the file table's offset, four the data's start and the directory table's
// offset, and the tree a reader walks from the root must hold under them,
// every name agreeing with its search key, length and parity. Nothing of
// any one archiver's layout is assumed: the head block may lie anywhere
// after the header, with data before it, after it or both, its tables and
// entries anywhere in it, in any order, with gaps. A key is accepted only
// when the tree holds under it, holds under no other key of the search with
// as many entries, and decides every key byte; otherwise there is no key.
#pragma once

#include <cstdint>
#include <functional>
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

// `progress`, when given, is called every few megabytes of work with the
// share of the work bound spent so far (0 to 1), so that a caller on the
// window's thread can keep the window alive meanwhile; it may throw to
// stop the search.
KeyRecovery RecoverArchiveKey(ByteSource& source, const std::function<void(double spent)>& progress = nullptr);

// True when the archive holds under `key`: the magic, a known version, the
// head block inside the file, the root's DirectoryEntry with no parent and
// at least one entry, every directory reached from it pointing at its own
// FileEntry and at the directory it was reached from, every entry's name
// inside the head block with a search key, length and parity that agree
// with the name as spelt, every file's data inside the file.
bool ArchiveHoldsUnderKey(ByteSource& source, const ArchiveKey& key);

// The key as 24 hexadecimal digits, and back (nullopt unless exactly 24).
std::string KeyToHex(const ArchiveKey& key);
std::optional<ArchiveKey> KeyFromHex(std::string_view hex);

}  // namespace tategaki
