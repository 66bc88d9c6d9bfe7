// Windows paths on a Linux file system. The game's data names its files the
// Windows way: '\\' or '/' between components, any letter case. These helpers
// turn such a path into absolute components and find each component on disk
// case-insensitively, from cached directory listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tategaki {

// Splits at '\\' and '/', stepping over the partners of Shift-JIS two-byte
// characters (a partner may be 0x5C, the backslash). Empty components stay.
std::vector<std::string> SplitEnginePath(std::string_view path);

// The absolute components of `path`: relative paths start from `baseDirectory`
// (a Linux path, split at '/' only); "." and ".." are resolved, ".." at the
// root stays at the root.
std::vector<std::string> AbsoluteComponents(std::string_view path,
                                            const std::string& baseDirectory);

// True when a relative `path` names something inside the directory it is
// taken from: "." and ".." resolved on the path itself, it never climbs
// above its start and ends below it. Absolute paths are not relative and
// answer false.
bool StaysInside(std::string_view path);

// 'a'-'z' upper-cased outside Shift-JIS two-byte characters: the key under
// which names that differ only in letter case meet.
std::string FoldCase(std::string_view name);
// 'a'-'z' upper-cased everywhere, for names in UTF-8.
std::string FoldAscii(std::string_view name);

// Directory listings, read once and kept, so that finding a name
// case-insensitively costs no system call once a directory is known.
class DirectoryCache {
 public:
  // The name in `directory` spelt exactly `name`, or else the first one that
  // matches it case-insensitively. A directory that cannot be listed answers
  // with `name` itself, leaving the decision to the open that follows.
  // When nothing matches, the listing is read again once (the directory may
  // have changed since) before the answer is no.
  std::optional<std::string> Find(const std::string& directory, const std::string& name);
  // Only what a known listing holds: never rereads, and a directory that
  // cannot be listed holds nothing. Archive probes use this, so that looking
  // for archives that are not there costs no system call.
  std::optional<std::string> FindListed(const std::string& directory, const std::string& name);
  void Forget() { listings_.clear(); }

 private:
  struct Listing {
    bool readable = false;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> byFoldedName;
    // Names with ASCII letters folded and nothing else: for names stored in
    // UTF-8, whose bytes the Shift-JIS folding would misread.
    std::unordered_map<std::string, std::string> byAsciiFoldedName;
  };
  const Listing& Get(const std::string& directory, bool reread);
  static std::optional<std::string> Lookup(const Listing& listing, const std::string& name);

  std::unordered_map<std::string, Listing> listings_;
};

// Joins components under the root: {"a","b"} -> "/a/b"; {} -> "/".
std::string JoinAbsolute(const std::vector<std::string>& components, size_t count);

}  // namespace tategaki
