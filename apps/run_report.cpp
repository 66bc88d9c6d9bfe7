#include "apps/run_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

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

std::string ProfileReport(const HeadlessBackend& backend, bool lookAhead) {
  const std::vector<int64_t>& times = backend.FrameTimes();
  const std::vector<int64_t>& clock = backend.FrameClock();
  const std::vector<int64_t>& spans = backend.FrameSpans();
  if (times.empty()) return {};
  std::string out;
  char line[160];
  // The slowest frames first, with the virtual time they were shown at, so
  // a slow step can be found in the trace.
  std::vector<size_t> order(times.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] > times[b]; });
  for (size_t i = 0; i < std::min<size_t>(order.size(), 8); ++i) {
    std::snprintf(line, sizeof line, "slow frame at %" PRId64 " ms (%" PRId64 " ms after the one before): %" PRId64 " us\n",
                  clock[order[i]], spans[order[i]], times[order[i]]);
    out += line;
  }
  auto summary = [](std::vector<int64_t> sorted) {
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    return "p50 " + std::to_string(at(0.5)) + " us  p99 " + std::to_string(at(0.99)) + " us  max " +
           std::to_string(sorted.back()) + " us";
  };
  out += std::string("look-ahead ") + (lookAhead ? "on" : "off") + "  frames " + std::to_string(times.size()) + "  " +
         summary(times) + "\n";
  // A frame that follows the one before within a display period; the
  // others close a wait that presented nothing, whose work a desktop
  // spreads over that many periods.
  std::vector<int64_t> single;
  for (size_t i = 0; i < times.size(); ++i) {
    if (spans[i] <= 20) single.push_back(times[i]);
  }
  if (!single.empty()) {
    out += "  of them " + std::to_string(single.size()) + " a display period after the one before: " + summary(single) +
           "\n";
  }
  return out + "mixing the captured audio, not counted above: " + summary(backend.FrameMixTimes()) + "\n";
}

}  // namespace tategaki
