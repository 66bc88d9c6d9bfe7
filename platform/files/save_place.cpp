/*
 * Picks the directory a game writes to. A requested directory is final, whether it works or not;
 * otherwise the game folder is probed first, and a per-game folder under the user's data directory
 * is prepared only when that probe fails. The outcome travels in a SavePlace, where an empty
 * directory means the game folder unless an error is set.
 */
#include "platform/files/save_place.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/file_write.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

// Gives the path back unchanged when realpath fails, for instance because it does not exist, so
// callers still have a name to show or hash.
std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// FNV-1a: small, stable across builds and machines, enough to tell paths apart.
uint64_t HashOf(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string DataHome() {
  // A relative XDG_DATA_HOME is invalid and is ignored, as the XDG base
  // directory rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

// Makes `directory` and checks that files can be made in it; the reason
// when not.
std::string Prepare(const std::string& directory) {
  if (!MakeDirectories(directory)) return Format(_("cannot make %s: %s"), directory, std::strerror(errno));
  if (!DirectoryAcceptsFiles(directory)) return Format(_("cannot write in %s: %s"), directory, std::strerror(errno));
  return {};
}

}  // namespace

std::string DataFolderFor(const std::string& gameDirectory) {
  const std::string home = DataHome();
  if (home.empty()) return {};
  // Resolved before hashing, so that a symlink or a relative path to the same game leads to the
  // same folder.
  const std::string game = Canonical(gameDirectory);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which takes the whole path. For "/"
  // the name comes out empty.
  std::string name = game.substr(game.rfind('/') + 1);
  if (name.empty()) name = "game";
  char hash[20];
  std::snprintf(hash, sizeof hash, "-%016llx", static_cast<unsigned long long>(HashOf(game)));
  return home + "/tategaki/" + name + hash;
}

SavePlace ChooseSavePlace(const std::string& gameDirectory, const std::string& requested) {
  SavePlace place;
  if (!requested.empty()) {
    place.error = Prepare(requested);
    if (place.error.empty()) place.directory = Canonical(requested);
    place.chosen = true;
    return place;
  }
  if (DirectoryAcceptsFiles(gameDirectory)) return place;
  // Saved at once, because realpath inside Canonical() may overwrite errno before strerror reads
  // it.
  const int error = errno;
  const std::string cannot =
      Format(_("the game folder %s cannot be written (%s)"), Canonical(gameDirectory), std::strerror(error));
  const std::string folder = DataFolderFor(gameDirectory);
  if (folder.empty()) {
    place.error = Format(_("%s and neither XDG_DATA_HOME nor HOME names a folder: settings and saves are not kept"),
                         cannot);
    return place;
  }
  if (std::string why = Prepare(folder); !why.empty()) {
    place.error = Format(_("%s and %s: settings and saves are not kept"), cannot, why);
    return place;
  }
  place.directory = Canonical(folder);
  place.notice = Format(_("%s: settings, saves and Log.txt are kept in %s"), cannot, place.directory);
  return place;
}

}  // namespace tategaki
