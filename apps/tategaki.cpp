// tategaki: plays the game in GAME_DIR (default: the working directory) in
// a window.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/run_game.h"
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr const char* kUsage =
    "usage: tategaki [GAME_DIR]\n"
    "Plays the visual novel in GAME_DIR (default: the working directory): its\n"
    "data/ directory or data.dxa archive, starting with data/000_0001.txt.\n"
    "Alt+Enter or F11 toggles fullscreen.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string gameDirectory = ".";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::puts("tategaki 0.1.0");
      return 0;
    }
    if (arg.starts_with("-") || i != argc - 1) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    gameDirectory = arg;
  }
  if (const std::string error = tategaki::EnterGameDirectory(gameDirectory); !error.empty()) {
    std::fprintf(stderr, "tategaki: %s\n", error.c_str());
    return 1;
  }
  std::string error;
  auto backend = tategaki::SdlBackend::Create(error);
  if (!backend) {
    std::fprintf(stderr, "tategaki: %s\n", error.c_str());
    return 1;
  }
  return tategaki::RunGame(*backend);
}
