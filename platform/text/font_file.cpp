/*
 * Maps each font file once and shares the mapping among its users. Open looks the path up under a
 * lock and maps the file when no user holds it; the last shared_ptr to go unmaps it.
 */
#include "platform/text/font_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace tategaki {

std::shared_ptr<const FontFile> FontFile::Open(const std::string& path) {
  static std::mutex mutex;
  // Weak pointers, so this table does not itself keep a file mapped.
  static std::map<std::string, std::weak_ptr<const FontFile>> open;
  std::lock_guard lock(mutex);
  if (auto found = open.find(path); found != open.end()) {
    if (auto file = found->second.lock()) return file;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  void* data = MAP_FAILED;
  // mmap refuses a length of 0, so an empty file is turned away here.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);  // the mapping keeps the file
  if (data == MAP_FAILED) return nullptr;
  std::shared_ptr<const FontFile> file(new FontFile(data, static_cast<size_t>(info.st_size)));
  open[path] = file;
  return file;
}

FontFile::~FontFile() { ::munmap(data_, size_); }

}  // namespace tategaki
