// Plain file output for the files the engine and the tools write (settings,
// save slots, thumbnails, archives): never through the file-read layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tategaki {

// Writes `bytes` to a temporary file in the same directory and renames it
// over `path`, so a crash or a full disk in the middle never leaves a
// half-written file, and the old file stays whole until the new one is
// complete. False (with errno set) when it could not be written.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

// Crash simulation for tests: after `writes` more files are written whole,
// every later write stops halfway through its temporary file, as a crash
// there would, and fails. A negative count turns the simulation off.
void InterruptWritesAfter(int writes);

}  // namespace tategaki
