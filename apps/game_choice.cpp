#include "apps/game_choice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/files/file_write.h"
#include "platform/files/save_place.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

bool IsDirectory(const std::string& path) { return !path.empty() && ::access((path + "/.").c_str(), X_OK) == 0; }

std::string ExecutableFolder() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string executable(path, static_cast<size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

// The game a named path stands for: a folder itself; for a file (an archive
// or a script dropped on the menu entry), the folder it is in, or the one
// above when that is the game's data folder.
std::string GameFolderOf(const std::string& named) {
  if (IsDirectory(named)) return named;
  const size_t slash = named.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : named.substr(0, slash);
  const std::string last = folder.substr(folder.rfind('/') + 1);
  if (last.size() == 4 && (last[0] | 0x20) == 'd' && (last[1] | 0x20) == 'a' && (last[2] | 0x20) == 't' &&
      (last[3] | 0x20) == 'a') {
    folder += "/..";
  }
  return folder;
}

// A zip archive, by its name or its first bytes: a game as downloaded,
// not yet unpacked.
bool IsZip(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(c | 0x20);
    if (extension == ".zip") return true;
  }
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof magic) && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

// Why a path the reader named cannot be a game before any folder is
// looked into: it does not exist (a typo must not play the game above
// it), or it is a zip. Empty when it may be one.
std::string NamedPathProblem(const std::string& named) {
  struct stat info {};
  if (::stat(named.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Format(_("%s does not exist"), named);
    return Format(_("cannot read %s: %s"), named, std::strerror(errno));
  }
  if (S_ISREG(info.st_mode) && IsZip(named)) {
    return Format(_("%s is a zip archive: unpack it first, then give the folder it holds"), named);
  }
  return {};
}

std::string ReadLastGame() {
  const std::string path = LastGameMemoryPath();
  if (path.empty()) return {};
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line.starts_with("/") ? line : std::string();
}

void RememberLastGame() {
  const std::string path = LastGameMemoryPath();
  char* here = ::getcwd(nullptr, 0);
  const std::string game = here != nullptr ? here : "";
  std::free(here);
  if (path.empty() || game.empty() || game == ReadLastGame()) return;
  // Not remembering is no reason to keep the reader from the game.
  const std::string text = game + "\n";
  if (MakeDirectories(path.substr(0, path.rfind('/')))) {
    WriteFileReplacing(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
}

}  // namespace

std::string InstalledDemo() {
  const std::string folder = ExecutableFolder();
  char* real = folder.empty() ? nullptr : ::realpath((folder + "/../share/tategaki/demo").c_str(), nullptr);
  const std::string path = real != nullptr ? real : "";
  std::free(real);
  return IsDirectory(path) ? path : std::string();
}

std::string BundledDemo() {
  const std::string installed = InstalledDemo();
  if (!installed.empty()) return installed;
  const std::string folder = ExecutableFolder();
  char* real = folder.empty() ? nullptr : ::realpath((folder + "/../demo/game").c_str(), nullptr);
  const std::string path = real != nullptr ? real : "";
  std::free(real);
  return IsDirectory(path) ? path : std::string();
}

std::string LastGameMemoryPath() {
  // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG base
  // directory rules say; window.txt is kept beside this file.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tategaki/last-game.txt";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/tategaki/last-game.txt";
  return {};
}

std::vector<std::string> GamesToTry(const std::string& named, bool demo) {
  if (!named.empty()) return {GameFolderOf(named)};
  const std::string bundled = BundledDemo();
  if (demo) return {bundled};
  std::vector<std::string> games = {"."};
  const std::string last = ReadLastGame();
  if (!last.empty()) games.push_back(last);
  if (!bundled.empty()) games.push_back(bundled);
  return games;
}

GameSetup EnterChosenGame(const std::string& named, bool demo, const std::string& saveDirectory) {
  if (!named.empty()) {
    GameSetup setup;
    setup.error = NamedPathProblem(named);
    if (!setup.error.empty()) return setup;
  }
  const std::vector<std::string> games = GamesToTry(named, demo);
  if (games.front().empty()) {
    GameSetup setup;
    setup.error = _("the demo novel is not installed beside this program (../share/tategaki/demo)");
    return setup;
  }
  GameSetup first;
  for (size_t i = 0; i < games.size(); ++i) {
    // The installed demo is shared by every user of the machine and belongs
    // to the package: its settings, saves and log go to the reader's data
    // folder even when the folder could be written (by root), so that
    // removing the package leaves nothing behind but the reader's files.
    const bool shared = saveDirectory.empty() && !games[i].empty() && games[i] == InstalledDemo();
    GameSetup setup = EnterGame(games[i], shared ? DataFolderFor(games[i]) : saveDirectory);
    if (setup.error.empty()) {
      RememberLastGame();
      return setup;
    }
    if (i == 0) first = std::move(setup);
  }
  return first;
}

}  // namespace tategaki
