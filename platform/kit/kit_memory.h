// What the kit holds in memory, part by part, beside what the process
// has: for tategaki-replay --memory and the benchmarks, so that a change
// to any part shows where the memory went.
#pragma once

#include <string>

#include "platform/kit/kit.h"

namespace tategaki {

// A table, one part a line: screens and layers, pictures, the picture
// cache, glyph caches, font files, sound samples, scratch; then the sum,
// the heap in use and the resident size of the process.
std::string KitMemoryReport(Kit& kit);

}  // namespace tategaki
