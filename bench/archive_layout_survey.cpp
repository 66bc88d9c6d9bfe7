// Key recovery over archives in every legal layout: for each version, how
// many of the second writer's archives open with the true key, by where the
// head block sits and by alignment, and how long an open takes.
//   build/release/bench/archive_layout_survey [archives per cell]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/files/archive.h"
#include "tests/layout_archive_writer.h"

using namespace tategaki;
using namespace tategaki::test;

int main(int argc, char** argv) {
  const int perCell = argc > 1 ? std::atoi(argv[1]) : 4;
  const HeadPlace places[] = {HeadPlace::kFirst, HeadPlace::kBetween, HeadPlace::kLast};
  const uint32_t aligns[] = {1, 4, 8, 16};
  std::printf("| version | head first | head between | head last | align 1 | align 4 | align 8 | align 16 | all | mean ms | max ms |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::mt19937 random(31);
  int allOpened = 0, allTotal = 0;
  for (uint16_t version = 0; version <= 6; ++version) {
    int placeOpened[3] = {}, placeTotal[3] = {}, alignOpened[4] = {}, alignTotal[4] = {};
    double sumMs = 0, maxMs = 0;
    int total = 0, opened = 0;
    for (int p = 0; p < 3; ++p) {
      for (int a = 0; a < 4; ++a) {
        for (int round = 0; round < perCell; ++round) {
          const LayoutNode tree = RandomLayoutTree(random, 1 + static_cast<int>(random() % 200));
          LayoutChoice choice{.version = version, .head = places[p], .align = aligns[a], .seed = static_cast<uint32_t>(random())};
          for (uint8_t& b : choice.key) b = static_cast<uint8_t>(random());
          const std::vector<uint8_t> bytes = WriteLayoutArchive(tree, choice);
          const auto begin = std::chrono::steady_clock::now();
          const auto archive = Archive::Open(std::make_unique<MemoryByteSource>(bytes));
          const double ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
          const bool ok = archive && archive->RecoveredKey() && *archive->RecoveredKey() == choice.key;
          sumMs += ms;
          maxMs = std::max(maxMs, ms);
          ++total;
          ++placeTotal[p];
          ++alignTotal[a];
          if (ok) {
            ++opened;
            ++placeOpened[p];
            ++alignOpened[a];
          }
        }
      }
    }
    std::printf("| %u |", version);
    for (int p = 0; p < 3; ++p) std::printf(" %d/%d |", placeOpened[p], placeTotal[p]);
    for (int a = 0; a < 4; ++a) std::printf(" %d/%d |", alignOpened[a], alignTotal[a]);
    std::printf(" %d/%d | %.2f | %.2f |\n", opened, total, sumMs / total, maxMs);
    allOpened += opened;
    allTotal += total;
  }
  std::printf("all: %d/%d\n", allOpened, allTotal);
  return allOpened == allTotal ? 0 : 1;
}
