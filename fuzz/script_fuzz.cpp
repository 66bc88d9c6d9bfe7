// Plays arbitrary bytes as the first script ("data/000_0001.txt") on a
// headless engine, with the demo's pictures, sounds and interface pictures
// at hand: text, marks, commands and annotations as a damaged or hostile
// script would hold them. The bytes after the first NUL are the reader's
// input; the run ends half a virtual second after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tategaki::fuzz;
  const std::string& directory = GameDirectory();
  const size_t split = static_cast<size_t>(std::find(data, data + size, 0) - data);
  WriteFile(directory + "/data/000_0001.txt", data, split);
  const size_t rest = std::min(split + 1, size);
  PlayHeadless(directory, EventsFromBytes({data + rest, size - rest}));
  return 0;
}
