// Resumes the story from a slot whose files are arbitrary bytes, as a
// hand-edited or damaged save would be: the bytes before the first NUL are
// the slot file, the rest the page list.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "engine/screens_api.h"
#include "engine/startup.h"
#include "platform/headless/headless_backend.h"

namespace {

void WriteFile(const std::string& path, const char* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(data, static_cast<std::streamsize>(size));
}

// A small game: a script of two pages' worth of text and commands.
const std::string& GameDirectory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/tategaki-slot-fuzz-XXXXXX";
    std::string path = ::mkdtemp(pattern);
    ::mkdir((path + "/data").c_str(), 0755);
    std::string script;
    for (int line = 0; line < 40; ++line) script += "\x82\xa0\x82\xa2\x81\xa2\r\n";  // あい△
    WriteFile(path + "/data/000_0001.txt", script.data(), script.size());
    return path;
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tategaki;
  const std::string& directory = GameDirectory();
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t split = static_cast<size_t>(std::find(bytes, bytes + size, '\0') - bytes);
  WriteFile(directory + "/save_01.txt", bytes, split);
  WriteFile(directory + "/save_list_01.txt", bytes + std::min(split + 1, size), size - std::min(split + 1, size));

  HeadlessOptions options;
  options.quietMs = 1000000;  // the resume runs to its end, never cut short
  HeadlessBackend backend(options);
  Kit kit(backend, directory);
  Engine engine(kit, backend);
  try {
    Startup(engine);
    ResumeFromSlot(engine, 1);
  } catch (const ProgramEnd&) {
  } catch (const BackendStopped&) {
  }
  return 0;
}
