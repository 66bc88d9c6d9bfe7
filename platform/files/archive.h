// Reading side of the archive format: the header, the head block with its
// name, file and directory tables, entry lookup by path, and the data of
// stored and compressed files. Every offset read from the archive is checked
// before use, so a damaged archive fails cleanly instead of reading astray.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/archive_format.h"
#include "platform/files/archive_key.h"
#include "platform/files/byte_source.h"

namespace tategaki {

// One FileEntry, read and checked.
struct ArchiveEntry {
  uint64_t tableOffset = 0;  // where the entry sits in the file table
  uint64_t nameAddress = 0;
  uint64_t attributes = 0;
  uint64_t dataAddress = 0;  // data offset from DataStart, or a DirectoryEntry
  uint64_t dataSize = 0;
  uint64_t packedSize = 0;
  uint64_t lastWriteTime = 0;  // Windows FILETIME
  bool compressed = false;
  bool IsDirectory() const { return (attributes & kDirectoryAttribute) != 0; }
};

class Archive {
 public:
  // nullptr unless the source holds a valid archive: magic "DX" under the
  // built key, the fall-back key or a key recovered from the archive's own
  // structure, a version up to 6, and a head block that lies inside the
  // file. When no key can be found, `why` says why.
  // `recoveryProgress`: see RecoverArchiveKey, for an archive whose key is
  // looked for.
  static std::unique_ptr<Archive> Open(std::unique_ptr<ByteSource> source, std::string* why = nullptr,
                                       const std::function<void(double spent)>& recoveryProgress = nullptr);

  // The key read off the archive's structure, when neither of ours fitted.
  const std::optional<ArchiveKey>& RecoveredKey() const { return recoveredKey_; }

  uint16_t Version() const { return layout_.version; }
  DoubleByteRule NameRule() const { return rule_; }
  uint64_t FileSize() const { return source_->Size(); }

  // A file by its path inside the archive ('\\' or '/' between components).
  std::optional<ArchiveEntry> FindFile(std::string_view path) const;
  std::optional<ArchiveEntry> FindFile(std::span<const std::string> components) const;

  // True when the entry's stored bytes lie inside the archive file.
  bool DataInBounds(const ArchiveEntry& entry) const;
  // Reads out.size() bytes at `position` of a stored (uncompressed) file.
  bool ReadStored(const ArchiveEntry& entry, uint64_t position, std::span<uint8_t> out) const;
  // Reads and decodes a compressed file whole; nullopt when it is damaged.
  std::optional<std::vector<uint8_t>> ReadPacked(const ArchiveEntry& entry) const;
  // The contents of any file entry, stored or compressed.
  std::optional<std::vector<uint8_t>> ReadAll(const ArchiveEntry& entry) const;

  // The name as originally spelt.
  std::string OriginalName(const ArchiveEntry& entry) const;
  // Every file under the root with its '/'-separated path, and with
  // `directoriesToo` every directory as well, before what it holds. A
  // directory that is reached a second time (a loop in a damaged archive) is
  // not entered.
  void ForEachFile(const std::function<void(const std::string&, const ArchiveEntry&)>& visit,
                   bool directoriesToo = false) const;

 private:
  struct DirectoryEntry {
    uint64_t selfAddress, parentAddress, entryCount, firstEntryAddress;
  };

  Archive() = default;
  std::optional<uint64_t> HeadField(uint64_t offset, uint32_t width) const;
  std::optional<ArchiveEntry> FileEntryAt(uint64_t tableOffset) const;
  std::optional<DirectoryEntry> DirectoryAt(uint64_t directoryOffset) const;
  std::optional<ArchiveEntry> FindInDirectory(const DirectoryEntry& directory,
                                              std::string_view name, bool wantDirectory) const;
  bool NameMatches(uint64_t nameAddress, const SearchKey& key) const;
  uint64_t DataKeyPosition(const ArchiveEntry& entry, uint64_t position) const;

  std::unique_ptr<ByteSource> source_;
  ArchiveKey key_{};
  std::optional<ArchiveKey> recoveredKey_;
  ArchiveLayout layout_{};
  DoubleByteRule rule_ = DoubleByteRule::kShiftJis;
  uint64_t dataStart_ = 0;
  uint64_t headStart_ = 0;
  uint64_t fileTableStart_ = 0;
  uint64_t directoryTableStart_ = 0;
  std::vector<uint8_t> head_;  // the unscrambled head block
};

// Splits a path at '\\' and '/', stepping over the partners of two-byte
// characters, which may themselves be '\\'.
std::vector<std::string> SplitArchivePath(std::string_view path, DoubleByteRule rule);

}  // namespace tategaki
