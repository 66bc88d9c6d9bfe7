// Opens an archive from arbitrary bytes and reads every entry it lists, as a
// game would when handed a damaged or hostile archive.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tategaki;
  auto archive = Archive::Open(std::make_unique<MemoryByteSource>(std::vector<uint8_t>(data, data + size)));
  if (!archive) return 0;
  archive->ForEachFile([&archive](const std::string& path, const ArchiveEntry& entry) {
    if (const auto found = archive->FindFile(path)) {
      (void)archive->ReadAll(*found);
    }
    if (!entry.compressed && entry.dataSize > 0) {
      uint8_t last[1];
      (void)archive->ReadStored(entry, entry.dataSize - 1, last);
    }
  });
  for (const char* path : {"000_0001.txt", "system/fill_black.png", "a/b/c/d", "\\x"}) {
    if (const auto found = archive->FindFile(path)) (void)archive->ReadAll(*found);
  }
  return 0;
}
