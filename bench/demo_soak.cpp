// The demo novel played again and again in one process, each time with its
// own random reader's input and a fresh folder for settings and saves: the
// resident memory after the first ten runs and at the end, the open file
// descriptors before and after, and whether runs with the same input gave
// the same frames, audio and state. Runs N and N + RUNS/2 share their input.
//   demo_soak [RUNS] [GAME_DIR]
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "apps/run_game.h"
#include "platform/headless/headless_backend.h"

namespace {

using namespace tategaki;

// A minute of a reader: clicks mostly, now and then the wheel, the right
// button, a key, or the menu at the left edge.
std::vector<InputEvent> RandomReader(unsigned seed) {
  std::mt19937 engine(seed);
  auto random = [&engine] { return static_cast<unsigned>(engine()); };
  std::vector<InputEvent> events;
  int64_t time = 300;
  auto add = [&](InputEvent::Kind kind, int a, int b = 0) { events.push_back({time, kind, a, b}); };
  while (time < 60000) {
    time += 400 + random() % 2600;
    const unsigned what = random() % 20;
    if (what < 12) {
      add(InputEvent::Kind::kMove, static_cast<int>(random() % 800), static_cast<int>(random() % 600));
      add(InputEvent::Kind::kButtonDown, 1);
      time += 40 + random() % 100;
      add(InputEvent::Kind::kButtonUp, 1);
    } else if (what < 14) {
      add(InputEvent::Kind::kWheelRaw, random() % 2 ? 120 : -120);
    } else if (what < 16) {
      add(InputEvent::Kind::kButtonDown, 2);
      time += 60;
      add(InputEvent::Kind::kButtonUp, 2);
    } else if (what < 18) {
      const int keys[] = {28, 57, 200, 203, 205, 42, 29};
      const int key = keys[random() % 7];
      add(InputEvent::Kind::kKeyDown, key);
      time += 50 + random() % 400;
      add(InputEvent::Kind::kKeyUp, key);
    } else {
      add(InputEvent::Kind::kMove, 10, static_cast<int>(random() % 600));
    }
  }
  return events;
}

long ResidentKilobytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return count - 1;  // the listing's own
}

uint64_t Fnv(uint64_t digest, const std::string& text) {
  for (unsigned char c : text) digest = (digest ^ c) * 1099511628211ull;
  return digest;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string game = argc > 2 ? argv[2] : TATEGAKI_DEMO_GAME;
  if (runs < 2) {
    std::fputs("usage: demo_soak [RUNS >= 2] [GAME_DIR]\n", stderr);
    return 2;
  }
  const std::filesystem::path saves = std::filesystem::temp_directory_path() / ("tategaki-soak-" + std::to_string(::getpid()));
  const int descriptorsBefore = OpenDescriptors();
  // A digest of each run's output, not the output itself, so that what the
  // soak keeps of its runs does not grow the memory it measures.
  std::vector<uint64_t> outputs(static_cast<size_t>(runs));
  long residentAfterTen = 0, residentMost = 0;
  for (int run = 0; run < runs; ++run) {
    std::filesystem::remove_all(saves);
    std::filesystem::create_directories(saves);
    HeadlessOptions options;
    options.events = RandomReader(static_cast<unsigned>(run % (runs / 2)));
    options.digestFrames = true;
    HeadlessBackend backend(options);
    SavePlace place;
    place.directory = saves.string();
    std::string state;
    RunGame(backend, place, [&state](Engine& engine) { state = DescribeState(engine.s()); }, game);
    uint64_t output = Fnv(14695981039346656037ull, std::to_string(backend.FrameDigest()) + " " +
                                                       std::to_string(backend.Presents()) + "\n" + state);
    for (int16_t sample : backend.Audio()) output = (output ^ static_cast<uint16_t>(sample)) * 1099511628211ull;
    outputs[static_cast<size_t>(run)] = output;
    std::string().swap(state);  // freed before the measurement below
    // Memory the allocator keeps for reuse is handed back first, so that
    // what is measured is what the runs still hold.
    malloc_trim(0);
    const long resident = ResidentKilobytes();
    if (run == 9) residentAfterTen = resident;
    if ((run + 1) % 10 == 0) {
      std::printf("after %d runs: %ld KB resident, %zu KB allocated\n", run + 1, resident, mallinfo2().uordblks / 1024);
    }
    residentMost = std::max(residentMost, resident);
  }
  std::filesystem::remove_all(saves);
  int differing = 0;
  for (int run = 0; run + runs / 2 < runs; ++run) differing += outputs[static_cast<size_t>(run)] != outputs[static_cast<size_t>(run + runs / 2)];
  const long residentEnd = ResidentKilobytes();
  const int descriptorsAfter = OpenDescriptors();
  std::printf("runs %d\nresident after 10 runs %ld KB, at the end %ld KB, most %ld KB\n", runs, residentAfterTen,
              residentEnd, residentMost);
  std::printf("file descriptors before %d, after %d\n", descriptorsBefore, descriptorsAfter);
  std::printf("pairs of runs with the same input that differ: %d of %d\n", differing, runs / 2);
  return differing == 0 && descriptorsAfter == descriptorsBefore ? 0 : 1;
}
