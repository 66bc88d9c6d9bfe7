// The window's size and fullscreen choice, remembered per user between
// runs in the XDG config directory ("tategaki/window.txt"), never in a
// game's folder.
#pragma once

#include <string>

namespace tategaki {

struct WindowMemory {
  int width = 800, height = 600;  // the last windowed size
  bool fullscreen = false;
  bool remembered = false;  // the size was read from the file (not a first start)
};

// $XDG_CONFIG_HOME/tategaki/window.txt, or ~/.config/tategaki/window.txt;
// "" when neither is set.
std::string WindowMemoryPath();

// The remembered choice; the defaults for a missing or unreadable file, and
// for any value out of range (a hand-edited file cannot make a window of
// no size or of a million pixels).
WindowMemory ReadWindowMemory(const std::string& path);
// Writes the file whole (temporary file, then rename), making its folder.
// False when it could not be written.
bool WriteWindowMemory(const std::string& path, const WindowMemory& memory);

}  // namespace tategaki
