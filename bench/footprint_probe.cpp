// One run of a visual-novel runtime on an X display, measured as a reader
// meets it: started with COMMAND, the time until its first picture shows at
// the probe point; then, at its first wait for a click, its resident memory
// and its CPU over five seconds; then a click, and the time until the
// second picture shows there. bench/footprint_bench.py runs it for each
// runtime in turn and compares them.
//
// usage: footprint_probe --title TITLE --probe X,Y --first RRGGBB
//                        --second RRGGBB [--stderr FILE] -- COMMAND [ARG]...
// prints: start_ms N resident_kib N cpu_percent N response_ms N
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <X11/Xlib.h>

#include "tests/x_desktop.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Whether `pixel` shows the picture of colour `wanted`: its strongest
// channel leads there too, by a margin, so that a text window that shades
// the picture does not hide it.
bool Shows(uint32_t pixel, uint32_t wanted) {
  auto channel = [](uint32_t colour, int index) { return static_cast<int>((colour >> (16 - 8 * index)) & 0xFF); };
  int strongest = 0;
  for (int index = 1; index < 3; ++index) {
    if (channel(wanted, index) > channel(wanted, strongest)) strongest = index;
  }
  for (int index = 0; index < 3; ++index) {
    if (index != strongest && channel(pixel, strongest) < channel(pixel, index) + 32) return false;
  }
  return true;
}

long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The process's user and system time, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int index = 3; index < 14 && fields >> field; ++index) {
  }
  long long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

int Usage() {
  std::fprintf(stderr,
               "usage: footprint_probe --title TITLE --probe X,Y --first RRGGBB --second RRGGBB [--stderr FILE]\n"
               "                       -- COMMAND [ARG]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string title, stderrPath = "/dev/null";
  int probeX = -1, probeY = -1;
  uint32_t first = 0, second = 0;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string arg = argv[at];
    if (arg == "--") {
      ++at;
      break;
    }
    if (arg == "--help") return Usage(), 0;
    if (at + 1 >= argc) return Usage();
    const char* value = argv[++at];
    if (arg == "--title") {
      title = value;
    } else if (arg == "--probe") {
      if (std::sscanf(value, "%d,%d", &probeX, &probeY) != 2) return Usage();
    } else if (arg == "--first") {
      first = static_cast<uint32_t>(std::strtoul(value, nullptr, 16));
    } else if (arg == "--stderr") {
      stderrPath = value;
    } else if (arg == "--second") {
      second = static_cast<uint32_t>(std::strtoul(value, nullptr, 16));
    } else {
      return Usage();
    }
  }
  if (at >= argc || title.empty() || probeX < 0) return Usage();

  // Windows come and go while the probe looks for one: an error about a
  // window gone meanwhile is no reason to end.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  tategaki::test::XDesktop x;
  std::string why;
  if (!x.Open(why) || !x.EnsureWindowManager()) {
    std::fprintf(stderr, "footprint_probe: %s\n", why.empty() ? "no window manager" : why.c_str());
    return 1;
  }
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto started = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[at], &quiet, nullptr, argv + at, environ) != 0) {
    std::fprintf(stderr, "footprint_probe: cannot start %s\n", argv[at]);
    return 1;
  }
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "footprint_probe: %s: %s\n", argv[at], what);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 1;
  };
  auto waitFor = [&](auto condition, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (condition()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  };
  uint64_t window = 0;
  if (!waitFor([&] { return (window = x.FindWindowTitled(title)) != 0; }, 20s)) return fail("no window of that title");
  x.Watch(window);
  if (!waitFor([&] { return Shows(x.PixelAt(probeX, probeY), first); }, 20s)) return fail("the first picture never showed");
  const double startMs = MsSince(started);

  // The text of the first page is short: its wait has come well within this.
  x.MoveTo(probeX, probeY);
  std::this_thread::sleep_for(3s);
  const long resident = ResidentKib(child);
  const long long before = CpuTicks(child);
  const auto cpuFrom = Clock::now();
  std::this_thread::sleep_for(5s);
  const double cpuPercent =
      100.0 * static_cast<double>(CpuTicks(child) - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
      (MsSince(cpuFrom) / 1000);

  const auto clicked = Clock::now();
  x.ZeroHoldClick();
  if (!waitFor([&] { return Shows(x.PixelAt(probeX, probeY), second); }, 10s)) return fail("the click changed nothing");
  const double responseMs = MsSince(clicked);

  ::kill(child, SIGTERM);
  if (!waitFor([&] { return ::waitpid(child, nullptr, WNOHANG) == child; }, 3s)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  std::printf("start_ms %.1f resident_kib %ld cpu_percent %.2f response_ms %.1f\n", startMs, resident, cpuPercent,
              responseMs);
  return 0;
}
