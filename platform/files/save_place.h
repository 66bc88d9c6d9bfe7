// Where a game keeps what it writes: its settings ("config.txt"), the save
// slots with their thumbnails, and the kit log ("Log.txt"). That is the
// game folder, as on Windows, so saves copied from there still load; a
// game folder that cannot be written (a mounted disc image, a system-wide
// install, another user's folder) keeps them in the reader's data folder.
#pragma once

#include <string>

namespace tategaki {

struct SavePlace {
  std::string directory;  // "" for the game folder itself
  std::string notice;     // said once, in the log and on stderr, when set
  std::string error;      // nowhere to write: the game still plays
  bool chosen = false;    // the reader's --save-dir: the only place the saves are read from

  // Where the file `name` of the game folder's top is written.
  std::string PathFor(const std::string& name) const {
    return directory.empty() ? name : directory + "/" + name;
  }
};

// The folder for the game in `gameDirectory` under
// $XDG_DATA_HOME/tategaki (default ~/.local/share/tategaki): the game
// folder's name and a hash of its full path, so that two games never share
// one. "" when neither variable gives an absolute path.
std::string DataFolderFor(const std::string& gameDirectory);

// `requested` (the player's --save-dir) when given, made if missing; else
// the game folder when it accepts files; else DataFolderFor(), made if
// missing.
SavePlace ChooseSavePlace(const std::string& gameDirectory, const std::string& requested);

}  // namespace tategaki
