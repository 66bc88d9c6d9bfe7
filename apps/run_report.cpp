#include "apps/run_report.h"

#include <cinttypes>
#include <cstdio>

namespace tategaki {

std::string RunReport(const HeadlessBackend& backend, const std::string& state) {
  std::string out;
  char line[64];
  for (const auto& frame : backend.FrameDigests()) {
    std::snprintf(line, sizeof line, "frame %" PRId64 " %016" PRIx64 "\n", frame.ms, frame.digest);
    out += line;
  }
  std::snprintf(line, sizeof line, "audio %016" PRIx64 "\n", backend.AudioDigest());
  return out + line + state;
}

}  // namespace tategaki
