/*
 * Resolves engine paths to names on disk. A path is split into components with Shift-JIS in mind
 * and made absolute; each component can then be looked up in a cached directory listing, by exact
 * bytes first and by folded case after that. DirectoryCache holds the only state: listings keyed
 * by the directory string as given, kept until a reread replaces them or Forget() drops them.
 */
#include "platform/files/path_lookup.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "platform/files/archive.h"
#include "platform/files/cp932.h"
#include "platform/files/sjis.h"

namespace tategaki {

std::vector<std::string> SplitEnginePath(std::string_view path) {
  return SplitArchivePath(path, DoubleByteRule::kShiftJis);
}

bool StaysInside(std::string_view path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  // Levels below the start: "a/../b" goes 1, 0, 1 and passes, while "a/../../b" reaches -1 and
  // fails at once, although it would come back to 0.
  int depth = 0;
  for (const std::string& component : SplitEnginePath(path)) {
    if (component.empty() || component == ".") continue;
    depth += component == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return depth > 0;
}

std::vector<std::string> AbsoluteComponents(std::string_view path,
                                            const std::string& baseDirectory) {
  const std::vector<std::string> given = SplitEnginePath(path);
  std::vector<std::string> parts;
  const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  if (!absolute) {
    std::string part;
    for (char c : baseDirectory) {
      if (c == '/') {
        if (!part.empty()) parts.push_back(std::move(part));
        part.clear();
      } else {
        part += c;
      }
    }
    if (!part.empty()) parts.push_back(std::move(part));
  }
  std::vector<std::string> resolved;
  auto add = [&resolved](const std::string& component) {
    if (component.empty() || component == ".") return;
    if (component == "..") {
      if (!resolved.empty()) resolved.pop_back();
      return;
    }
    resolved.push_back(component);
  };
  for (const auto& component : parts) add(component);
  for (size_t i = 0; i < given.size(); ++i) {
    // A trailing separator leaves an empty last name, which names no file.
    if (i + 1 == given.size() && given[i].empty()) {
      // Appended directly because add() drops empty names: "a/" under "/g" becomes {"g", "a", ""},
      // which stays distinct from "a".
      resolved.emplace_back();
      break;
    }
    add(given[i]);
  }
  return resolved;
}

std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (size_t i = 0; i < folded.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(folded[i]);
    if (IsSjisLeadByte(b)) {
      // Steps over the partner byte: 0x83 0x61 must stay as it is, since folding the 0x61 to 0x41
      // would make it a different character.
      ++i;
    } else if (b >= 'a' && b <= 'z') {
      folded[i] = static_cast<char>(b - 'a' + 'A');
    }
  }
  return folded;
}

std::string FoldAscii(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

// Joins only the first `count` components, capped at the size, so {"a", "b"} with a count of 1
// gives "/a".
std::string JoinAbsolute(const std::vector<std::string>& components, size_t count) {
  std::string path;
  for (size_t i = 0; i < count && i < components.size(); ++i) {
    path += '/';
    path += components[i];
  }
  return path.empty() ? "/" : path;
}

const DirectoryCache::Listing& DirectoryCache::Get(const std::string& directory, bool reread) {
  auto found = listings_.find(directory);
  if (found != listings_.end() && !reread) return found->second;
  Listing listing;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (dir) {
    listing.readable = true;
    while (const dirent* entry = ::readdir(dir.get())) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // emplace leaves an existing key alone, so among names that differ only in case the one
      // readdir returned first wins.
      listing.byFoldedName.emplace(FoldCase(name), name);
      listing.byAsciiFoldedName.emplace(FoldAscii(name), name);
      listing.names.insert(std::move(name));
    }
  }
  // A directory that could not be opened is stored too, as unreadable, so the next call without a
  // reread does not try opendir again.
  return listings_[directory] = std::move(listing);
}

std::optional<std::string> DirectoryCache::Lookup(const Listing& listing,
                                                  const std::string& name) {
  if (!listing.readable) return name;
  if (listing.names.count(name) != 0) return name;
  if (const auto found = listing.byFoldedName.find(FoldCase(name)); found != listing.byFoldedName.end()) {
    return found->second;
  }
  // A game copied to Linux (from an NTFS disk, out of a zip) usually has
  // its Japanese names in UTF-8, while scripts ask for them in Shift-JIS.
  const bool twoByte = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
  // A name of ASCII bytes only reads the same in UTF-8, so the lookups above have already settled
  // it.
  if (!twoByte) return std::nullopt;
  const std::string utf8 = Cp932ToUtf8(name);
  if (listing.names.count(utf8) != 0) return utf8;
  const auto found = listing.byAsciiFoldedName.find(FoldAscii(utf8));
  if (found == listing.byAsciiFoldedName.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> DirectoryCache::FindListed(const std::string& directory,
                                                      const std::string& name) {
  const Listing& listing = Get(directory, false);
  if (!listing.readable) return std::nullopt;
  return Lookup(listing, name);
}

std::optional<std::string> DirectoryCache::Find(const std::string& directory,
                                                const std::string& name) {
  // A hit ends here, and so does an unreadable directory, for which Lookup() returns the name
  // itself. Only a miss in a readable listing pays for the reread.
  if (auto found = Lookup(Get(directory, false), name)) return found;
  return Lookup(Get(directory, true), name);
}

}  // namespace tategaki
