#include "tools/game_files.h"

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
  std::vector<std::pair<std::string, std::string>> candidates;  // script path, shown path
  for (fs::recursive_directory_iterator it(gameDirectory, error), end; !error && it != end; it.increment(error)) {
    if (candidates.size() >= kMaxListed || it.depth() > 16) break;
    if (!it->is_regular_file(error)) continue;
    const fs::path relative = it->path().lexically_relative(gameDirectory);
    std::string scriptPath;
    for (const auto& part : relative) scriptPath += (scriptPath.empty() ? "" : "/") + ScriptSpelling(part.string());
    candidates.emplace_back(scriptPath, relative.string());
    // An archive stands for the directory of its name beside it.
    const std::string name = relative.filename().string();
    if (name.size() > 4 && FoldAscii(name.substr(name.size() - 4)) == ".DXA") {
      const std::string standsFor = scriptPath.substr(0, scriptPath.size() - 4);
      auto source = FileByteSource::Open(it->path().string());
      if (auto archive = source ? Archive::Open(std::move(source)) : nullptr) {
        archive->ForEachFile([&](const std::string& entry, const ArchiveEntry&) {
          if (candidates.size() < kMaxListed) {
            candidates.emplace_back(standsFor + "/" + entry, relative.string() + "/" + Cp932ToUtf8(entry));
          }
        });
      }
    }
  }
  for (auto& [path, shown] : candidates) {
    if (!Exists(path)) continue;  // a loose file behind an archive, say
    if (shownByFolded_.emplace(Folded(path), shown).second) paths_.push_back(path);
  }
}

bool GameFiles::Exists(const std::string& path) {
  const int handle = files_.Open(path);
  if (handle <= 0) return false;
  files_.Close(handle);
  return true;
}

std::vector<std::string> GameFiles::In(const std::string& directory) const {
  std::vector<std::string> found;
  const std::string folded = Folded(directory);
  for (const std::string& path : paths_) {
    const std::string key = Folded(path);
    if (key.compare(0, folded.size(), folded) == 0 && key.find('/', folded.size()) == std::string::npos) {
      found.push_back(path);
    }
  }
  return found;
}

std::string GameFiles::Shown(const std::string& path) const {
  const auto found = shownByFolded_.find(Folded(path));
  return found != shownByFolded_.end() ? found->second : Cp932ToUtf8(path);
}

}  // namespace tategaki
