// Arbitrary bytes as "config.txt", read as start-up and the system menu read
// it; what the menu then writes must read back as the same two settings.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/settings_file.h"

namespace {

// A folder of its own, removed when the process ends; in memory where the
// system has such a place, so that the rewrite's flush to disk costs nothing.
const std::string& Folder() {
  struct Made {
    std::string path;
    Made() {
      const bool inMemory = std::filesystem::is_directory("/dev/shm");
      std::string pattern = inMemory ? "/dev/shm/tategaki-fuzz-XXXXXX" : "/tmp/tategaki-fuzz-XXXXXX";
      if (::mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
    }
    ~Made() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Made made;
  return made.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tategaki;
  const std::string& folder = Folder();
  std::ofstream(folder + "/" + kSettingsFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // One reader for the whole run: it lists the folders on the way from the
  // root once, as a game does, not again for every input.
  static KitLog log;
  static FileReader files(log, folder);
  const std::optional<Settings> read = ReadSettingsFile(files);
  if (!read || !WriteSettingsFile(files, *read)) __builtin_trap();
  if (ReadSettingsFile(files) != read) __builtin_trap();
  return 0;
}
