/*
 * Builds a plain-text table of the memory the kit holds, one part a line. KitMemoryReport asks
 * each service for its bytes and adds them up, then lists the heap and resident sizes, which can
 * be compared with that sum. A size that cannot be read shows as 0.
 */
#include "platform/kit/kit_memory.h"

#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <fstream>

#include "platform/draw/picture_cache.h"

namespace tategaki {
namespace {

std::string Mib(size_t bytes) {
  char text[32];
  // 1572864 bytes give "1.5 MiB".
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

std::string Line(const char* part, size_t bytes, const std::string& note = {}) {
  char text[64];
  std::snprintf(text, sizeof text, "%-22s %12s", part, Mib(bytes).c_str());
  return std::string(text) + (note.empty() ? "" : "  " + note) + "\n";
}

size_t HeapInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  // glibc counts large blocks that it maps on their own apart from the rest of the heap, so both
  // are added.
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

size_t Resident() {
  std::ifstream statm("/proc/self/statm");
  size_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  // statm counts in pages, and its second number is the resident part.
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is kept.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string KitMemoryReport(Kit& kit) {
  std::string out = "memory at the first wait for the reader\n";
  const Compositor::MemoryUse draw = kit.draw.Memory();
  const size_t cached = PictureCache::Shared().KeptBytes(), ready = PictureCache::Shared().ReadyBytes();
  const size_t glyphs = kit.text.GlyphCacheBytes(), offered = kit.text.OfferedGlyphBytes(),
               aheadGlyphs = kit.lookAhead.GlyphCacheBytes();
  const SoundSystem::SampleMemory samples = kit.sound.Samples();
  size_t fontFiles = 0;
  std::string fontNames;
  for (const std::string& file : kit.text.FontFiles()) {
    struct stat info {};
    // A file that cannot be examined adds no bytes but is still named.
    if (::stat(file.c_str(), &info) == 0) fontFiles += static_cast<size_t>(info.st_size);
    fontNames += (fontNames.empty() ? "" : ", ") + BaseName(file);
  }
  // Font files are left out because they are mapped, and reserved sample space because it is only
  // a note beside the decoded size.
  const size_t accounted = draw.screens + draw.pictures + draw.scratch + cached + ready + glyphs + offered +
                           aheadGlyphs + samples.decoded + samples.openedAhead;
  out += Line("screens and layers", draw.screens, std::to_string(draw.surfaces) + " surfaces");
  out += Line("pictures", draw.pictures);
  // The size includes the pictures set aside ahead; the note gives their share.
  out += Line("picture cache", cached + ready, Mib(ready) + " set aside ahead");
  out += Line("glyphs", glyphs + offered + aheadGlyphs);
  out += Line("sound samples", samples.decoded + samples.openedAhead,
              "decoded, of " + Mib(samples.reserved) + " reserved");
  out += Line("draw scratch", draw.scratch);
  out += Line("accounted", accounted);
  out += Line("heap in use", HeapInUse());
  out += Line("font files (mapped)", fontFiles, fontNames);
  out += Line("resident", Resident());
  return out;
}

}  // namespace tategaki
