// Opens an archive from arbitrary bytes and reads every entry it lists, as a
// game would when handed a damaged or hostile archive. Most such bytes open
// under neither of our keys, so the key is read off their structure first;
// a key so found must make the whole archive hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files/archive.h"
#include "platform/files/archive_key_recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tategaki;
  MemoryByteSource source(std::vector<uint8_t>(data, data + size));
  const KeyRecovery recovery = RecoverArchiveKey(source);
  if (recovery.key && !ArchiveHoldsUnderKey(source, *recovery.key)) __builtin_trap();
  auto archive = Archive::Open(std::make_unique<MemoryByteSource>(std::vector<uint8_t>(data, data + size)));
  if (!archive) return 0;
  archive->ForEachFile([&archive](const std::string& path, const ArchiveEntry& entry) {
    if (entry.IsDirectory()) return;
    if (const auto found = archive->FindFile(path)) {
      (void)archive->ReadAll(*found);
    }
    if (!entry.compressed && entry.dataSize > 0) {
      uint8_t last[1];
      (void)archive->ReadStored(entry, entry.dataSize - 1, last);
    }
  }, /*directoriesToo=*/true);
  for (const char* path : {"000_0001.txt", "system/fill_black.png", "a/b/c/d", "\\x"}) {
    if (const auto found = archive->FindFile(path)) (void)archive->ReadAll(*found);
  }
  return 0;
}
