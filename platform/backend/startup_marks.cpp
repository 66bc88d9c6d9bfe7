/*
 * Keeps one process-wide list of named steps, each stamped with the boot clock as it ends, and
 * turns it into a report of the time between neighbours. One mutex guards the list and the flag
 * that asks for printing. Marking the first frame is what prints the report, so the flag has to be
 * set before that mark: a repeated mark returns early.
 */
#include "platform/backend/startup_marks.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tategaki {
namespace {

struct Marks {
  std::mutex mutex;
  std::vector<std::pair<std::string, int64_t>> steps;  // in order, nanoseconds of CLOCK_BOOTTIME
  bool tell = false;
};

Marks& TheMarks() {
  static Marks marks;
  return marks;
}

int64_t BootNs() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// When the process started, on the same clock: /proc gives it in ticks
// since boot. -1 where there is no /proc.
int64_t ProcessStartNs() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command's name may hold spaces; the fields after it do not.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // The text after the name begins at field 3; the loop passes over fields 3 to 21, so the next
  // read is field 22, the start time.
  for (int index = 3; index < 22 && fields >> field; ++index) {
  }
  long long ticks = 0;
  if (!(fields >> ticks)) return -1;
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return -1;
  // At 100 ticks a second a tick is 10,000,000 ns, so 1234 ticks give 12.34 s.
  return ticks * (1'000'000'000 / perSecond);
}

}  // namespace

void MarkStartup(std::string_view what) {
  Marks& marks = TheMarks();
  std::string report;
  {
    std::lock_guard lock(marks.mutex);
    for (const auto& step : marks.steps) {
      if (step.first == what) return;
    }
    marks.steps.emplace_back(std::string(what), BootNs());
    if (!marks.tell || what != kFirstFrameShown) return;
  }
  // StartupReport locks the same non-recursive mutex, so the scope above must have ended or this
  // would deadlock.
  report = StartupReport();
  std::fputs(report.c_str(), stderr);
}

bool StartupMarked(std::string_view what) {
  Marks& marks = TheMarks();
  std::lock_guard lock(marks.mutex);
  for (const auto& step : marks.steps) {
    if (step.first == what) return true;
  }
  return false;
}

std::string StartupReport() {
  Marks& marks = TheMarks();
  std::lock_guard lock(marks.mutex);
  if (marks.steps.empty()) return {};
  const int64_t start = ProcessStartNs();
  // With no process start to count from, the first mark is the zero and its own line shows 0 ms.
  int64_t before = start >= 0 ? start : marks.steps.front().second;
  char line[128];
  std::string body;
  for (const auto& [what, at] : marks.steps) {
    std::snprintf(line, sizeof line, "  %-34s %6.0f ms\n", what.c_str(), static_cast<double>(at - before) / 1e6);
    body += line;
    before = at;
  }
  const int64_t total = marks.steps.back().second - (start >= 0 ? start : marks.steps.front().second);
  std::snprintf(line, sizeof line, "start-up: %.0f ms from the process's start to %s\n", static_cast<double>(total) / 1e6,
                marks.steps.back().first.c_str());
  return line + body;
}

void TellStartupWhenShown() {
  Marks& marks = TheMarks();
  std::lock_guard lock(marks.mutex);
  marks.tell = true;
}

}  // namespace tategaki
