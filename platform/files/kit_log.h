// The kit's own log, "Log.txt": created anew at each start, one line per
// event. The engine never writes to it; the platform layer records what went
// wrong beneath the engine (a file that is not in its archive, a full table).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tategaki {

class KitLog {
 public:
  KitLog() = default;
  ~KitLog();
  KitLog(const KitLog&) = delete;
  KitLog& operator=(const KitLog&) = delete;

  // Starts writing to `path`, replacing an older log. Without a file the log
  // keeps its lines in memory only (tests read them back with Lines()).
  bool OpenFile(const std::string& path);
  void Line(std::string_view text);
  std::vector<std::string> Lines() const;

 private:
  static constexpr size_t kKeptLines = 1000;
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace tategaki
