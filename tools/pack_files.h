// The archiver's dealings with the file system: reading a directory tree to
// pack, writing an archive without ever leaving a partial one, and
// extracting an archive's files safely.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/archive_writer.h"

namespace tategaki {

// The tree under `directory`, names sorted byte-wise. Symbolic links are
// followed; anything that is neither a file nor a directory is skipped.
// Throws PackError when something cannot be read.
ArchiveNode ReadDirectoryTree(const std::string& directory);

// Writes `bytes` to a temporary file beside `path` and renames it over
// `path`, so that a failure leaves no partial file and the old one intact.
// Throws PackError.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// True when `relative` (components separated by '/') stays inside the
// directory it is joined to: no empty, ".", ".." or absolute component.
bool IsSafeRelativePath(const std::string& relative);

struct ExtractReport {
  int written = 0;
  std::vector<std::string> failures;  // one message each
};
// Extracts every file of the archive at `archivePath` under `directory`.
// Throws PackError when the archive cannot be opened at all.
ExtractReport ExtractArchive(const std::string& archivePath, const std::string& directory);

}  // namespace tategaki
