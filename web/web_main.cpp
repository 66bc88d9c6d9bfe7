// The browser page's program: plays the game in GAME_DIR (the page puts it
// in the in-memory file system) on the sdl back end, whose window is the
// page's canvas; or, given a trace, plays it on the headless back end and
// reports what tategaki-replay --digests does, for comparison.
#include <emscripten.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run_game.h"
#include "apps/run_report.h"
#include "platform/files/file_write.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr const char* kUsage =
    "Usage: tategaki-web GAME_DIR [--save-dir DIR]\n"
    "                    [--input TRACE --report FILE [--audio FILE.wav] [--profile]]\n";

// The page shows the message over its canvas: a blank canvas says nothing.
int PageError(const std::string& message) {
  std::fprintf(stderr, "tategaki: %s\n", message.c_str());
  EM_ASM({ if (Module.tategakiShowError) Module.tategakiShowError(UTF8ToString($0)); }, message.c_str());
  return 1;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

int PlayTrace(const tategaki::GameSetup& setup, const std::string& tracePath, const std::string& reportPath,
              const std::string& audioPath, bool profile) {
  tategaki::HeadlessOptions options;
  try {
    options.events = tategaki::ParseInputTrace(ReadWhole(tracePath));
  } catch (const tategaki::TraceError& error) {
    return PageError(error.what());
  }
  // Measured, the engine's time per frame is all the report gives: digests
  // would be counted in it.
  options.digestFrames = !profile;
  options.audioFile = audioPath;
  options.profile = options.readerTakesTime = profile;
  // As the replay plays a trace: the reader's room with its default
  // settings, read marks kept nowhere.
  tategaki::ReaderOptions reader = tategaki::ReaderOptionsFor(".", "", false);
  reader.readMarksPath.clear();
  std::string state;
  tategaki::HeadlessBackend backend(options);
  int status = tategaki::RunGame(
      backend, setup.place, [&state](tategaki::Engine& engine) { state = tategaki::DescribeState(engine.s()); }, {},
      true, setup.checked, &reader);
  backend.Finish();
  std::string report = tategaki::RunReport(backend, state);
  if (profile) report += tategaki::ProfileReport(backend, true);
  if (!tategaki::WriteFileReplacing(reportPath, std::vector<uint8_t>(report.begin(), report.end()))) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string gameDirectory, saveDirectory, tracePath, reportPath, audioPath;
  bool profile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--save-dir" && hasValue) {
      saveDirectory = argv[++i];
    } else if (arg == "--input" && hasValue) {
      tracePath = argv[++i];
    } else if (arg == "--report" && hasValue) {
      reportPath = argv[++i];
    } else if (arg == "--audio" && hasValue) {
      audioPath = argv[++i];
    } else if (arg == "--profile") {
      profile = true;
    } else if (!arg.starts_with("-") && gameDirectory.empty()) {
      gameDirectory = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (gameDirectory.empty() || tracePath.empty() != reportPath.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const tategaki::GameSetup setup = tategaki::EnterGame(gameDirectory, saveDirectory);
  if (!setup.error.empty()) return PageError(setup.error);
  if (!tracePath.empty()) return PlayTrace(setup, tracePath, reportPath, audioPath, profile);

  tategaki::WindowOptions window;  // nothing remembered: the page sizes the canvas
  std::string error;
  auto backend = tategaki::SdlBackend::Create(window, error);
  if (!backend) return PageError(error);
  tategaki::ReaderOptions reader = tategaki::ReaderOptionsFor(".", "", false);
  // F12's screenshots land here, and the page hands each to the reader as
  // a download.
  reader.screenshotFolder = "/screenshots";
  reader.readMarksPath.clear();
  return tategaki::RunGame(*backend, setup.place, nullptr, {}, true, setup.checked, &reader);
}
