// Arbitrary bytes as "config.txt": read at start-up, shown and rewritten by
// the system menu, which a fixed input opens, changes and closes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_game.h"

namespace {

// The menu opens at the first page wait; the text speed 3 is chosen, the
// line wait switched, and the menu closed; then one more page.
constexpr const char* kTrace =
    "100 move 30 300\n"
    "900 move 95 330\n950 down left\n1000 up left\n"
    "1300 move 95 400\n1350 down left\n1400 up left\n"
    "1800 move 400 300\n1850 down left\n1900 up left\n"
    "2600 down left\n2650 up left\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tategaki::fuzz;
  const std::string& directory = GameDirectory();
  static const bool scripted = [&] {
    const char script[] = "\x82\xa0\x82\xa2\x81\xa2\x82\xa4\x81\xa2";  // あい△う△
    WriteFile(directory + "/data/000_0001.txt", script, sizeof script - 1);
    return true;
  }();
  (void)scripted;
  WriteFile(directory + "/config.txt", data, size);
  PlayHeadless(directory, tategaki::ParseInputTrace(kTrace));
  return 0;
}
