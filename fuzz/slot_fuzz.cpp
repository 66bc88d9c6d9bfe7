// Resumes the story from a slot whose files are arbitrary bytes, as a
// hand-edited or damaged save would be: the bytes before the first NUL are
// the slot file, the rest the page list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/screens_api.h"
#include "engine/startup.h"
#include "fuzz/fuzz_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tategaki;
  using namespace tategaki::fuzz;
  const std::string& directory = GameDirectory();
  // A script of forty short lines, each ending in a wait.
  static const bool scripted = [&] {
    std::string script;
    for (int line = 0; line < 40; ++line) script += "\x82\xa0\x82\xa2\x81\xa2\r\n";  // あい△
    WriteFile(directory + "/data/000_0001.txt", script.data(), script.size());
    return true;
  }();
  (void)scripted;
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t split = static_cast<size_t>(std::find(bytes, bytes + size, '\0') - bytes);
  WriteFile(directory + "/save_01.txt", bytes, split);
  WriteFile(directory + "/save_list_01.txt", bytes + std::min(split + 1, size), size - std::min(split + 1, size));

  PictureCache::Shared().SetBudget(16u << 20);  // the interface pictures, decoded once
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
