#include "platform/files/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tategaki {
namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::function<bool()> keepWrites;
int writesBeforeInterruption = -1;
std::string readOnlyDirectory;

bool SimulatedReadOnly(const std::string& path) {
  if (readOnlyDirectory.empty() || !path.starts_with(readOnlyDirectory)) return false;
  const bool inside = path.size() == readOnlyDirectory.size() || path[readOnlyDirectory.size()] == '/';
  if (inside) errno = EROFS;
  return inside;
}

}  // namespace

void SetKeepWrites(std::function<bool()> keep) { keepWrites = std::move(keep); }

bool KeepWrites() {
  if (!keepWrites || keepWrites()) return true;
  errno = ENOSPC;  // the browser's storage quota, mostly
  return false;
}

void InterruptWritesAfter(int writes) { writesBeforeInterruption = writes; }

void SimulateReadOnlyDirectory(const std::string& directory) { readOnlyDirectory = directory; }

bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    struct stat info {};
    const bool exists = ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!exists && (SimulatedReadOnly(prefix) || (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST))) {
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

bool DirectoryAcceptsFiles(const std::string& directory) {
  if (SimulatedReadOnly(directory)) return false;
  std::string probe = directory + "/.tategaki-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (SimulatedReadOnly(path)) return false;
  std::string temporary = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  if (writesBeforeInterruption == 0) {
    // The simulated crash: half the file, no rename, the temporary left behind.
    WriteAll(fd, bytes.data(), bytes.size() / 2);
    ::close(fd);
    errno = EIO;
    return false;
  }
  if (writesBeforeInterruption > 0) --writesBeforeInterruption;
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes.data(), bytes.size()) &&
            ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  // The rename is on disk only once the folder is: a power cut after a
  // save must find the old file or the new one, never neither.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return KeepWrites();
}

}  // namespace tategaki
