/*
 * Finds, reads and writes a small text file of names and numbers that carries a window's size and
 * fullscreen choice to the next run. Reading begins with the defaults and replaces them only with
 * values that pass its checks. Writing gives the same three names that reading looks for.
 */
#include "platform/sdl/window_memory.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files/file_write.h"

namespace tategaki {
namespace {

constexpr int kSmallest = 160, kLargest = 16384;

}  // namespace

std::string WindowMemoryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG base
  // directory rules say.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tategaki/window.txt";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/tategaki/window.txt";
  return {};
}

WindowMemory ReadWindowMemory(const std::string& path) {
  WindowMemory memory;
  if (path.empty()) return memory;
  std::ifstream in(path);
  std::string line;
  WindowMemory read;
  read.width = read.height = 0;  // only sizes the file gives count
  // A line that is not a name and a number is skipped; of a repeated name the last one counts.
  for (int lines = 0; lines < 16 && std::getline(in, line); ++lines) {
    std::istringstream fields(line);
    std::string name;
    long value = 0;
    if (!(fields >> name >> value)) continue;
    // Clamped while still a long, since the cast to int could wrap: 4294968096 would become 800,
    // but is held at 16385 and fails inRange.
    if (name == "width") read.width = static_cast<int>(std::clamp(value, 0L, long{kLargest} + 1));
    if (name == "height") read.height = static_cast<int>(std::clamp(value, 0L, long{kLargest} + 1));
    if (name == "fullscreen") read.fullscreen = value == 1;
  }
  const auto inRange = [](int size) { return size >= kSmallest && size <= kLargest; };
  // Both sizes or neither: width 1024 with height 100 leaves 800x600 and remembered false.
  if (inRange(read.width) && inRange(read.height)) {
    memory.width = read.width;
    memory.height = read.height;
    memory.remembered = true;
  }
  memory.fullscreen = read.fullscreen;
  return memory;
}

bool WriteWindowMemory(const std::string& path, const WindowMemory& memory) {
  if (path.empty() || !MakeDirectories(path.substr(0, path.rfind('/')))) return false;
  const std::string text = "width " + std::to_string(memory.width) + "\nheight " + std::to_string(memory.height) +
                           "\nfullscreen " + (memory.fullscreen ? "1" : "0") + "\n";
  return WriteFileReplacing(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace tategaki
