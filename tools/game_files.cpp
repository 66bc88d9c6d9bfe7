/*
 * Lists the files of a game folder that the engine's FileReader can open, whether loose or inside
 * archives. The constructor does it in two passes, first collecting candidates and archives, then
 * dropping loose files an archive hides and paths that do not open. In and Shown answer from the
 * lists built there, while Exists asks the reader each time. Paths are compared with letter case
 * folded.
 */
#include "tools/game_files.h"

#include <algorithm>
#include <filesystem>

#include "platform/files/archive.h"
#include "platform/files/byte_source.h"
#include "platform/files/cp932.h"
#include "platform/files/path_lookup.h"

namespace tategaki {
namespace {

constexpr size_t kMaxListed = 200000;

// A name on disk as a script would spell it.
std::string ScriptSpelling(const std::string& name) {
  // A name that is not UTF-8, or has no Shift-JIS form, keeps its bytes as they are.
  if (IsUtf8(name)) {
    if (auto sjis = Utf8ToCp932(name)) return *sjis;
  }
  return name;
}

std::string Folded(const std::string& path) { return FoldCase(path); }

}  // namespace

GameFiles::GameFiles(FileReader& files, const std::string& gameDirectory) : files_(files) {
  namespace fs = std::filesystem;
  std::error_code error;
  struct Candidate {
    std::string scriptPath, shown;
    bool loose;
  };
  // Gathered before anything is judged, because the walk has no fixed order and may meet a loose
  // file before the archive that hides it.
  std::vector<Candidate> candidates;
  struct StandsFor {
    std::string folded;  // the directory's script path, folded, with its "/"
    size_t ignored;      // in ignored_
  };
  std::vector<StandsFor> archives;
  for (fs::recursive_directory_iterator it(gameDirectory, error), end; !error && it != end; it.increment(error)) {
    if (candidates.size() >= kMaxListed || it.depth() > 16) break;
    if (!it->is_regular_file(error)) continue;
    const fs::path relative = it->path().lexically_relative(gameDirectory);
    std::string scriptPath;
    for (const auto& part : relative) scriptPath += (scriptPath.empty() ? "" : "/") + ScriptSpelling(part.string());
    candidates.push_back({scriptPath, relative.string(), true});
    // An archive stands for the directory of its name beside it.
    const std::string name = relative.filename().string();
    if (name.size() > 4 && FoldAscii(name.substr(name.size() - 4)) == ".DXA") {
      const std::string standsFor = scriptPath.substr(0, scriptPath.size() - 4);
      auto source = FileByteSource::Open(it->path().string());
      if (auto archive = source ? Archive::Open(std::move(source)) : nullptr) {
        // The closing slash keeps "data.dxa" from hiding "database/a.txt". The archive's place in
        // ignored_ is kept as an index, which stays valid while that vector grows.
        archives.push_back({Folded(standsFor + "/"), ignored_.size()});
        ignored_.push_back({relative.string(), Cp932ToUtf8(standsFor) + "/", 0});
        archive->ForEachFile([&](const std::string& entry, const ArchiveEntry&) {
          if (candidates.size() < kMaxListed) {
            candidates.push_back({standsFor + "/" + entry, relative.string() + ":" + Cp932ToUtf8(entry), false});
          }
        });
      }
    }
  }
  for (const auto& [path, shown, loose] : candidates) {
    // A loose file under a directory an archive stands for is never read,
    // even where the archive lacks it.
    if (loose) {
      const std::string folded = Folded(path);
      const auto hiding = std::find_if(archives.begin(), archives.end(), [&](const StandsFor& archive) {
        return folded.compare(0, archive.folded.size(), archive.folded) == 0;
      });
      if (hiding != archives.end()) {
        ++ignored_[hiding->ignored].files;
        continue;
      }
    }
    if (!Exists(path)) continue;
    // The first candidate for a folded path supplies both its spelling and its shown name; later
    // ones are dropped, so In lists a path once.
    if (shownByFolded_.emplace(Folded(path), shown).second) paths_.push_back(path);
  }
  // Comes last because the indexes in `archives` would no longer fit once entries are removed.
  std::erase_if(ignored_, [](const LooseCopiesIgnored& archive) { return archive.files == 0; });
}

bool GameFiles::Exists(const std::string& path) {
  const int handle = files_.Open(path);
  // A handle of 0 or below means the file did not open, and there is nothing to close.
  if (handle <= 0) return false;
  files_.Close(handle);
  return true;
}

std::vector<std::string> GameFiles::In(const std::string& directory) const {
  std::vector<std::string> found;
  const std::string folded = Folded(directory);
  for (const std::string& path : paths_) {
    const std::string key = Folded(path);
    // `directory` must end in "/". For "data/", "data/a.txt" is taken and "data/x/a.txt" is not,
    // because of its second slash.
    if (key.compare(0, folded.size(), folded) == 0 && key.find('/', folded.size()) == std::string::npos) {
      found.push_back(path);
    }
  }
  return found;
}

std::string GameFiles::Shown(const std::string& path) const {
  const auto found = shownByFolded_.find(Folded(path));
  // A path that is not listed, such as a missing file, is shown as the script spells it, in UTF-8.
  return found != shownByFolded_.end() ? found->second : Cp932ToUtf8(path);
}

}  // namespace tategaki
