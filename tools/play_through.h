// A game clicked through unattended on the headless back end: a click at
// every wait, down every script the story reaches, with every message the
// engine shows the reader noted at its place in the script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/diagnostics.h"

namespace tategaki {

struct PlayThrough {
  std::vector<Diagnostic> diagnostics;  // what the reader is shown, and how the run ended
  int64_t virtualMs = 0;                // the time a reader clicking at once would take
  bool reachedEnd = false;              // a ■ was reached
};

// Settings and the log go to a scratch folder: nothing of the game is
// written. The run stops at a ■, when the story runs past the end of its
// script, or after `limitMs` of virtual time.
PlayThrough PlayGameThrough(const std::string& gameDirectory, int64_t limitMs = 4 * 3600 * 1000);

}  // namespace tategaki
