// What the reader has read, stretch by stretch: the waits (▲, △, page ends)
// the reader has passed, each with the script it stands in and the digest
// of that script's bytes, so that a script that changed forgets what was
// read in it. Kept in one file per game, appended to a line at a time and
// flushed to the disk with every line, so that a killed process loses
// nothing already recorded; a line cut short by a crash is not read.
//
// The file, UTF-8 text:
//   tategaki read marks 1
//   r DIGEST SCRIPT MARK [DIGEST SCRIPT MARK]
// DIGEST: 16 hex digits of the script's bytes (FNV-1a, 64 bits); SCRIPT:
// the script's path as the engine names it, bytes outside printable ASCII
// and '%' written as %XX; MARK: 'c' (▲), 'p' (△) or 'e' (a page end)
// followed by the cell index of the wait. The optional second place is the
// wait passed just before, so that skipping knows whether the text after a
// wait was read before it draws that text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace tategaki {

// FNV-1a over the bytes: the digest a script's read marks are kept under.
uint64_t ScriptDigest(std::span<const uint8_t> bytes);

struct WaitPlace {
  std::string script;   // the engine's path, Shift-JIS
  uint64_t digest = 0;  // of the script's bytes
  char mark = 'c';      // 'c' ▲, 'p' △, 'e' a page end
  int32_t cell = 0;
  bool operator==(const WaitPlace&) const = default;
  // Spelt out: not every C++ library orders strings with <=> yet.
  bool operator<(const WaitPlace& other) const {
    return std::tie(script, digest, mark, cell) < std::tie(other.script, other.digest, other.mark, other.cell);
  }
};

class ReadMarks {
 public:
  ReadMarks() = default;
  ~ReadMarks();
  ReadMarks(const ReadMarks&) = delete;
  ReadMarks& operator=(const ReadMarks&) = delete;

  // Reads the file at `path` (missing: nothing read yet). A script whose
  // digest `currentDigest` gives and differs from the one recorded is
  // forgotten, and the file is written anew without its marks (also when a
  // crash left a line cut short); nullopt from `currentDigest` (a script
  // that cannot be read now) keeps its marks.
  void Open(const std::string& path,
            const std::function<std::optional<uint64_t>(const std::string& script)>& currentDigest);
  bool IsRead(const WaitPlace& place) const { return read_.count(place) != 0; }
  // The wait passed right after `place` when the stretch that follows it
  // was read, else nullopt.
  std::optional<WaitPlace> ReadAfter(const WaitPlace& place) const;
  // Records `place` as read (`before`: the wait passed just before it, in
  // the same reading), appending to the file at once. False when the file
  // cannot be written (the mark is still kept for this run).
  bool MarkRead(const WaitPlace& place, const std::optional<WaitPlace>& before);
  size_t Count() const { return read_.size(); }
  const std::string& Path() const { return path_; }

 private:
  bool Append(const std::string& line);
  void Remember(const WaitPlace& place, const std::optional<WaitPlace>& before);

  std::string path_;
  int fd_ = -1;
  std::set<WaitPlace> read_;
  std::map<WaitPlace, WaitPlace> after_;
};

// One line of the file, and back (nullopt for a malformed line).
std::string ReadMarkLine(const WaitPlace& place, const std::optional<WaitPlace>& before);
std::optional<std::pair<WaitPlace, std::optional<WaitPlace>>> ParseReadMarkLine(std::string_view line);

}  // namespace tategaki
