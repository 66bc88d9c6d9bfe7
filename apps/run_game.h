// What both programs share: checking the game directory and running the
// engine on a back end.
#pragma once

#include <string>

#include "engine/engine.h"

namespace tategaki {

// Makes `gameDirectory` the working directory (the engine reads and writes
// relative to it). Returns an error line, or "" when the game is there.
std::string EnterGameDirectory(const std::string& gameDirectory);

// Runs the engine with the kit on `backend` ("Log.txt" written in the game
// directory); returns the program's exit status. `atExit` sees the engine
// when the run has ended.
int RunGame(Backend& backend, void (*atExit)(Engine&) = nullptr);

// The engine's named state, one "Name value" a line, strings in UTF-8.
std::string DescribeState(const EngineState& s);

}  // namespace tategaki
