#include "platform/files/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include "platform/files/browser_files.h"
#endif

namespace tategaki {

bool MemoryByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

SliceByteSource::SliceByteSource(std::unique_ptr<ByteSource> inner, uint64_t offset, uint64_t size)
    : inner_(std::move(inner)),
      offset_(std::min(offset, inner_->Size())),
      size_(std::min(size, inner_->Size() - offset_)) {}

bool SliceByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset > size_ || out.size() > size_ - offset) return false;
  return inner_->ReadAt(offset_ + offset, out);
}

int OpenRegularFile(const std::string& path, uint64_t& size) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  size = static_cast<uint64_t>(info.st_size);
  return fd;
}

bool ReadFully(int fd, uint64_t offset, std::span<uint8_t> out) {
#ifdef __EMSCRIPTEN__
  if (IsBrowserFile(fd)) return ReadBrowserFile(fd, offset, out);
#endif
  size_t done = 0;
  while (done < out.size()) {
    ssize_t got = ::pread(fd, out.data() + done, out.size() - done,
                          static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

std::unique_ptr<FileByteSource> FileByteSource::Open(const std::string& path) {
  uint64_t size = 0;
  int fd = OpenRegularFile(path, size);
  if (fd < 0) return nullptr;
  return std::unique_ptr<FileByteSource>(new FileByteSource(fd, size));
}

FileByteSource::~FileByteSource() { ::close(fd_); }

bool FileByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset > size_ || out.size() > size_ - offset) return false;
  return ReadFully(fd_, offset, out);
}

}  // namespace tategaki
