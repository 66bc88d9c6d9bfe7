// Which game `tategaki` plays when the reader names none: the game in the
// working directory (so `cd game && tategaki` plays it), else the last game
// played (so the menu entry reopens it), else the bundled demo novel.
#pragma once

#include <string>
#include <vector>

#include "apps/run_game.h"

namespace tategaki {

// The demo novel beside the program: ../share/tategaki/demo from the
// folder of the running executable once installed (/usr/bin ->
// /usr/share/tategaki/demo), or ../demo/game in the build tree
// (build/release/apps -> build/release/demo/game). "" when neither holds it.
std::string BundledDemo();
// The installed one alone: "" in the build tree.
std::string InstalledDemo();

// The file that remembers the last game played, per user:
// $XDG_CONFIG_HOME/tategaki/last-game.txt (~/.config/...); "" when neither
// variable gives an absolute path.
std::string LastGameMemoryPath();

// The games to try, in order: `named` alone when given (for a file, the
// game it belongs to: its folder, or the folder above a data folder); the
// demo alone for --demo; else the working directory, the remembered game
// and the demo.
std::vector<std::string> GamesToTry(const std::string& named, bool demo);

// Enters the first of GamesToTry() that holds a game, as EnterGame() does,
// and remembers it as the last game played. The installed demo keeps its
// settings, saves and log in the reader's data folder, never beside it. When none does, the error is
// the first one's, so that a reader in a folder that is not a game hears
// why, with a word on the demo when it was wanted and is missing.
GameSetup EnterChosenGame(const std::string& named, bool demo, const std::string& saveDirectory);

}  // namespace tategaki
