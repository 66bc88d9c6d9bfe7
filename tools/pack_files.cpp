#include "tools/pack_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "platform/files/archive.h"
#include "platform/files/archive_format.h"
#include "platform/files/byte_source.h"
#include "platform/files/cp932.h"
#include "platform/files/file_write.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

// `what` a message with the path's %s, then the system's reason.
std::string SystemError(const char* what, const std::string& path) {
  return Format(what, path) + ": " + std::strerror(errno);
}

// Windows counts file times in 100-nanosecond units since 1601.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

uint64_t ToFileTime(const timespec& time) {
  return static_cast<uint64_t>(time.tv_sec + kSecondsFrom1601To1970) * 10000000ull +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

// The file's modification time from a FILETIME; 0 means unknown and leaves
// it alone. A time that cannot be set is not worth failing the extraction.
void SetLastWriteTime(const std::string& path, uint64_t fileTime) {
  if (fileTime == 0) return;
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(fileTime / 10000000ull) - kSecondsFrom1601To1970;
  times[1].tv_nsec = static_cast<long>(fileTime % 10000000ull * 100);
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::vector<uint8_t> ReadLooseFile(const std::string& path) {
  uint64_t size = 0;
  const int fd = OpenRegularFile(path, size);
  if (fd < 0) throw PackError(SystemError(_("cannot open %s"), path));
  std::vector<uint8_t> bytes(size);
  const bool ok = ReadFully(fd, 0, bytes);
  ::close(fd);
  if (!ok) throw PackError(SystemError(_("cannot read %s"), path));
  return bytes;
}

// The name a file on disk takes in the archive. Linux keeps names in UTF-8,
// but a tree copied byte for byte from Windows may hold Shift-JIS already.
// Some Shift-JIS names are valid UTF-8 too (half-width katakana "ﾃｨ" is
// the bytes of "è"): what converts is converted, and otherwise a name that
// reads as Shift-JIS is kept as it is.
std::string ArchiveName(const std::string& diskName, const std::string& path) {
  const bool utf8 = IsUtf8(diskName);
  if (utf8) {
    if (auto sjis = Utf8ToCp932(diskName)) return *sjis;
  }
  if (Cp932ToUtf8Exactly(diskName)) return diskName;
  if (utf8) {
    throw PackError(Format(
        _("cannot pack %s: its name holds a character that Shift-JIS (code page 932) cannot write; rename it"), path));
  }
  throw PackError(Format(_("cannot pack %s: its name is neither UTF-8 nor Shift-JIS"), path));
}

void ReadChildren(const std::string& directory, ArchiveNode& node, int depth) {
  if (depth > 64) throw PackError(Format(_("directories nested too deeply at %s"), directory));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) throw PackError(SystemError(_("cannot read directory %s"), directory));
  struct Named {
    std::string archiveName, diskName;
  };
  std::vector<Named> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back({ArchiveName(name, directory + "/" + name), name});
  }
  // Sorted by the archive's names, so that a tree with UTF-8 names and the
  // same tree in Shift-JIS pack alike.
  std::sort(names.begin(), names.end(),
            [](const Named& a, const Named& b) { return a.archiveName < b.archiveName; });
  // The engine finds names in any letter case, so names that differ only
  // in case would hide one another.
  std::map<std::vector<uint8_t>, const Named*> bySearchKey;
  for (const Named& name : names) {
    const auto [found, added] = bySearchKey.emplace(MakeSearchKey(name.archiveName, DoubleByteRule::kShiftJis).bytes, &name);
    if (added) continue;
    const bool same = found->second->archiveName == name.archiveName;
    throw PackError(Format(same ? _("cannot pack %s: %s and %s take the same name in the archive")
                                : _("cannot pack %s: %s and %s differ only in letter case, and a game would find only "
                                    "one of them"),
                           directory, found->second->diskName, name.diskName));
  }
  for (const Named& name : names) {
    const std::string path = directory + "/" + name.diskName;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw PackError(SystemError(_("cannot read %s"), path));
    ArchiveNode child;
    child.name = name.archiveName;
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

// The first of `relative`'s components under `directory` that is a
// symbolic link on disk, or "": writing through one would put files
// wherever it points, outside the target directory.
std::string LinkOnTheWay(const std::string& directory, const std::string& relative) {
  std::string path = directory;
  for (size_t start = 0;;) {
    const size_t slash = relative.find('/', start);
    path += "/" + relative.substr(start, slash - start);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};  // not there yet, nor anything below it
    if (S_ISLNK(info.st_mode)) return path;
    if (slash == std::string::npos) return {};
    start = slash + 1;
  }
}

}  // namespace

ArchiveNode ReadDirectoryTree(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw PackError(Format(_("not a directory: %s"), directory));
  }
  ArchiveNode root;
  root.directory = true;
  ReadChildren(directory, root, 0);
  return root;
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!WriteFileReplacing(path, bytes)) throw PackError(SystemError(_("cannot write %s"), path));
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
  if (!archive) throw PackError(Format(_("not a readable archive: %s"), archivePath));
  ExtractReport report;
  // Directories take their times last, once nothing more is written in them.
  std::vector<std::pair<std::string, uint64_t>> directoryTimes;
  archive->ForEachFile([&](const std::string& stored, const ArchiveEntry& entry) {
    // Names come from the archive in Shift-JIS and are written in UTF-8, as
    // Linux keeps them; refuse any that would land outside the target
    // directory.
    const auto path = Cp932ToUtf8Exactly(stored);
    if (!path) {
      report.failures.push_back("name that is not Shift-JIS skipped: " + Cp932ToUtf8(stored));
      return;
    }
    if (!IsSafeRelativePath(*path)) {
      report.failures.push_back("unsafe name skipped: " + *path);
      return;
    }
    const std::string target = directory + "/" + *path;
    if (const std::string link = LinkOnTheWay(directory, *path); !link.empty()) {
      report.failures.push_back(Format(_("not written through the symbolic link %s: %s"), link, *path));
      return;
    }
    if (entry.IsDirectory()) {
      if (!MakeDirectories(target)) {
        report.failures.push_back(SystemError(_("cannot create directory %s"), target));
      } else {
        directoryTimes.emplace_back(target, entry.lastWriteTime);
      }
      return;
    }
    const auto contents = archive->ReadAll(entry);
    if (!contents) {
      report.failures.push_back(Format(_("damaged entry skipped: %s"), *path));
      return;
    }
    if (!MakeDirectories(target.substr(0, target.rfind('/')))) {
      report.failures.push_back(SystemError(_("cannot create directory for %s"), target));
      return;
    }
    try {
      WriteFileAtomically(target, *contents);
      SetLastWriteTime(target, entry.lastWriteTime);
      ++report.written;
    } catch (const PackError& error) {
      report.failures.push_back(error.what());
    }
  }, /*directoriesToo=*/true);
  for (const auto& [path, time] : directoryTimes) SetLastWriteTime(path, time);
  return report;
}

}  // namespace tategaki
