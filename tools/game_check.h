// The script checker: a game read as the engine would read it (loose files
// or archives, any letter case), every script the story can reach, every
// command in them and the files they name, without running anything and
// without changing a file of the game.
#pragma once

#include <string>
#include <vector>

#include "tools/diagnostics.h"

namespace tategaki {

struct GameCheck {
  std::vector<Diagnostic> diagnostics;
  int scripts = 0;  // reached from the first script
};

GameCheck CheckGame(const std::string& gameDirectory);

// The number of single-character edits between two names, letter case
// ignored; for the "did you mean" hints.
size_t NameDistance(std::string_view a, std::string_view b);

}  // namespace tategaki
