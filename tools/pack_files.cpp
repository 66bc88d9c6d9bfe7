#include "tools/pack_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/archive.h"
#include "platform/files/byte_source.h"
#include "platform/files/file_write.h"

namespace tategaki {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Seconds since 1970 to 100-nanosecond units since 1601.
uint64_t ToFileTime(const timespec& time) {
  constexpr uint64_t kEpochDifference = 11644473600ull;
  return (static_cast<uint64_t>(time.tv_sec) + kEpochDifference) * 10000000ull +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

std::vector<uint8_t> ReadLooseFile(const std::string& path) {
  uint64_t size = 0;
  const int fd = OpenRegularFile(path, size);
  if (fd < 0) throw PackError(SystemError("cannot open", path));
  std::vector<uint8_t> bytes(size);
  const bool ok = ReadFully(fd, 0, bytes);
  ::close(fd);
  if (!ok) throw PackError(SystemError("cannot read", path));
  return bytes;
}

void ReadChildren(const std::string& directory, ArchiveNode& node, int depth) {
  if (depth > 64) throw PackError("directories nested too deeply at " + directory);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) throw PackError(SystemError("cannot read directory", directory));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw PackError(SystemError("cannot read", path));
    ArchiveNode child;
    child.name = name;
    child.lastWriteTime = ToFileTime(info.st_mtim);
    if (S_ISDIR(info.st_mode)) {
      child.directory = true;
      ReadChildren(path, child, depth + 1);
    } else if (S_ISREG(info.st_mode)) {
      child.data = ReadLooseFile(path);
    } else {
      continue;
    }
    node.children.push_back(std::move(child));
  }
}

bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

ArchiveNode ReadDirectoryTree(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw PackError("not a directory: " + directory);
  }
  ArchiveNode root;
  root.directory = true;
  ReadChildren(directory, root, 0);
  return root;
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!WriteFileReplacing(path, bytes)) throw PackError(SystemError("cannot write", path));
}

bool IsSafeRelativePath(const std::string& relative) {
  if (relative.empty() || relative.front() == '/') return false;
  size_t start = 0;
  while (true) {
    const size_t slash = relative.find('/', start);
    const std::string component = relative.substr(start, slash - start);
    if (component.empty() || component == "." || component == ".." ||
        component.find('\\') != std::string::npos) {
      return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

ExtractReport ExtractArchive(const std::string& archivePath, const std::string& directory) {
  auto archive = Archive::Open(FileByteSource::Open(archivePath));
  if (!archive) throw PackError("not a readable archive: " + archivePath);
  ExtractReport report;
  archive->ForEachFile([&](const std::string& path, const ArchiveEntry& entry) {
    // Names come from the archive: refuse any that would land outside the
    // target directory.
    if (!IsSafeRelativePath(path)) {
      report.failures.push_back("unsafe name skipped: " + path);
      return;
    }
    const auto contents = archive->ReadAll(entry);
    if (!contents) {
      report.failures.push_back("damaged entry skipped: " + path);
      return;
    }
    const std::string target = directory + "/" + path;
    const size_t slash = target.rfind('/');
    if (!MakeDirectories(target.substr(0, slash))) {
      report.failures.push_back(SystemError("cannot create directory for", target));
      return;
    }
    try {
      WriteFileAtomically(target, *contents);
      ++report.written;
    } catch (const PackError& error) {
      report.failures.push_back(error.what());
    }
  });
  return report;
}

}  // namespace tategaki
