/*
 * Keeps the latest lines in memory and copies each one to a file while one is open, with one mutex
 * guarding both.
 */
#include "platform/files/kit_log.h"

namespace tategaki {

KitLog::~KitLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool KitLog::OpenFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

void KitLog::Line(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (lines_.size() == kKeptLines) lines_.erase(lines_.begin());
  lines_.emplace_back(text);
  if (file_ != nullptr) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputs("\n", file_);
    // Flushed after each line, so a process that crashes later has already handed its lines to the
    // system.
    std::fflush(file_);
  }
}

std::vector<std::string> KitLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace tategaki
