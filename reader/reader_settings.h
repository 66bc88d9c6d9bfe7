// tategaki's own settings for what it offers beyond the original, kept per
// user in $XDG_CONFIG_HOME/tategaki/settings.ini (~/.config/...), never in
// the game's "config.txt", which keeps the original's two lines. The file
// is only read: the reader writes it, and a missing file means the
// defaults.
//
//   [auto]
//   base_ms = 1000            # every wait lasts this long at least
//   per_character_ms = 60     # and this long more for each character
//   start = no                # yes: auto mode is on from the start
//   [screenshots]
//   folder = /some/where      # default: the pictures folder + /tategaki
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tategaki {

struct ReaderSettings {
  int autoBaseMs = 1000;
  int autoPerCharacterMs = 60;
  bool autoOnStart = false;
  std::string screenshotFolder;  // "" for PicturesFolder() + "/tategaki"
};

// The settings in `text`; a line that cannot be read is named in
// `problems` and leaves its setting as it was.
ReaderSettings ParseReaderSettings(std::string_view text, std::vector<std::string>* problems = nullptr);
// $XDG_CONFIG_HOME/tategaki/settings.ini, or ~/.config/tategaki/settings.ini;
// "" when neither names a folder.
std::string ReaderSettingsPath();
// The settings in the file at `path`; the defaults when it is missing.
ReaderSettings ReadReaderSettings(const std::string& path, std::vector<std::string>* problems = nullptr);

// The user's pictures folder as `xdg-user-dir PICTURES` gives it:
// XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/...),
// "$HOME/..." or an absolute path; else $HOME/Pictures. "" without HOME.
std::string PicturesFolder();

}  // namespace tategaki
