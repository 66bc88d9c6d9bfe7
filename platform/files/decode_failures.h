// Files that were read but could not be decoded, for every thread that
// loads or prepares them. A file that failed once is not decoded again: a
// damaged Ogg stream costs libvorbisfile memory it never gives back, and a
// damaged picture costs its decode, on every try. Work ahead only notes a
// failure; the engine's own load still tries the file once and names it in
// the kit's log, so the log is the same with work ahead or without it.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tategaki {

class DecodeFailures {
 public:
  enum class Kind { kPicture, kSound };

  // Work ahead found the file undecodable.
  void NoteAhead(Kind kind, std::string_view path) { Insert(ahead_, kind, path); }
  // A load found it undecodable: true the first time, when the caller
  // names it in the log.
  bool Report(Kind kind, std::string_view path) { return Insert(reported_, kind, path); }

  // Work ahead passes over a file that failed either way.
  bool Failed(Kind kind, std::string_view path) const { return Has(ahead_, kind, path) || Has(reported_, kind, path); }
  // A load passes over a file that a load has already reported.
  bool Reported(Kind kind, std::string_view path) const { return Has(reported_, kind, path); }

 private:
  using Keys = std::set<std::pair<Kind, std::string>, std::less<>>;
  bool Insert(Keys& keys, Kind kind, std::string_view path) {
    const std::lock_guard lock(mutex_);
    return keys.emplace(kind, std::string(path)).second;
  }
  bool Has(const Keys& keys, Kind kind, std::string_view path) const {
    const std::lock_guard lock(mutex_);
    return keys.contains(std::pair<Kind, std::string>(kind, path));
  }

  mutable std::mutex mutex_;
  Keys ahead_, reported_;
};

}  // namespace tategaki
