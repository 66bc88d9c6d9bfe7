// Plain file output for the files the engine and the tools write (settings,
// save slots, thumbnails, archives): never through the file-read layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tategaki {

// Writes `bytes` to a temporary file in the same directory and renames it
// over `path`, so a crash or a full disk in the middle never leaves a
// half-written file, and the old file stays whole until the new one is
// complete. False (with errno set) when it could not be written.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

// Where written files live in memory until they are kept elsewhere (the
// browser page keeps them in the browser's storage), `keep` keeps them and
// says whether it could. WriteFileReplacing and every append call it before
// they report success, so a write reported done survives the page's end.
// Unset (the desktop), nothing more is needed and KeepWrites is true.
void SetKeepWrites(std::function<bool()> keep);
bool KeepWrites();

// Makes the directory `path` and any of its parents that are missing.
bool MakeDirectories(const std::string& path);

// True when a new file can be made in `directory`: one is made and removed
// again, so read-only mounts, permissions and full quotas all count.
bool DirectoryAcceptsFiles(const std::string& directory);

// Read-only simulation for tests, which run as root and may write anywhere:
// every write under `directory` then fails with EROFS, as on a read-only
// mount. An empty string turns the simulation off.
void SimulateReadOnlyDirectory(const std::string& directory);

// Crash simulation for tests: after `writes` more files are written whole,
// every later write stops halfway through its temporary file, as a crash
// there would, and fails. A negative count turns the simulation off.
void InterruptWritesAfter(int writes);

}  // namespace tategaki
