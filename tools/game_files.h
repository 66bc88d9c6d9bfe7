// Every file of a game as the engine can open it: loose files (names in
// UTF-8 or Shift-JIS) and the contents of the archives that stand for
// directories, each under the Shift-JIS path a script would use.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/files/file_reader.h"

namespace tategaki {

class GameFiles {
 public:
  GameFiles(FileReader& files, const std::string& gameDirectory);

  bool Exists(const std::string& path);
  // Openable paths under `directory` ("data/"), Shift-JIS, as found.
  std::vector<std::string> In(const std::string& directory) const;
  // Where an editor finds the file: its real path in the game folder, or
  // "ARCHIVE:ENTRY" for one read out of an archive ("data.dxa:000_0001.txt");
  // UTF-8.
  std::string Shown(const std::string& path) const;

  // An archive that stands for a directory which is there loose too: the
  // engine reads that directory from the archive alone.
  struct LooseCopiesIgnored {
    std::string archive;    // as shown, "data.dxa"
    std::string directory;  // the script path it stands for, "data/"
    int files = 0;          // loose files under the directory, none of them read
  };
  const std::vector<LooseCopiesIgnored>& Ignored() const { return ignored_; }

 private:
  FileReader& files_;
  std::map<std::string, std::string> shownByFolded_;  // openable files only
  std::vector<std::string> paths_;
  std::vector<LooseCopiesIgnored> ignored_;
};

}  // namespace tategaki
