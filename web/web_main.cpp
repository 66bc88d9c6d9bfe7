// The browser page's program: plays the game in GAME_DIR (the page puts it
// in its file system: the demo in memory, a game the reader opened as
// names whose bytes the browser fetches) on the sdl back end, whose window
// is the page's canvas; or, given a trace, plays it on the headless back
// end and reports what tategaki-replay --digests does, for comparison.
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
    "Usage: tategaki-web GAME_DIR [--save-dir DIR] [--text]\n"
    "                    [--input TRACE --report FILE [--audio FILE.wav] [--profile]]\n";

// The page shows the message over its canvas: a blank canvas says nothing.
int PageError(const std::string& message) {
  std::fprintf(stderr, "tategaki: %s\n", message.c_str());
  EM_ASM({ if (Module.tategakiShowError) Module.tategakiShowError(UTF8ToString($0)); }, message.c_str());
  return 1;
}

// Each stretch of text to the page's text pane and voice, as the text
// socket's JSON messages.
EM_JS(void, tategaki_page_text_shown, (const char* json, const char* spoken), {
  if (Module.tategakiTextShown) Module.tategakiTextShown(JSON.parse(UTF8ToString(json)), UTF8ToString(spoken));
});
EM_JS(void, tategaki_page_text_passed, (), {
  if (Module.tategakiTextPassed) Module.tategakiTextPassed();
});

class PageText final : public tategaki::TextShownListener {
 public:
  void TextShown(const tategaki::ShownText& shown) override {
    tategaki_page_text_shown(tategaki::ShownTextJson(shown).c_str(), shown.spoken.c_str());
  }
  void TextPassed() override { tategaki_page_text_passed(); }
};

// The page keeps the save place in the browser's storage: a write is done
// once it is stored there (a full quota fails it, and the page says so).
EM_ASYNC_JS(int, tategaki_page_keep_writes, (), {
  return Module.tategakiKeepWrites ? ((await Module.tategakiKeepWrites()) ? 1 : 0) : 1;
});

// A main that has waited for the browser (every sleep, every write kept)
// returns to no caller that would end the program: the page hears of its
// end from here.
int Ended(int status) {
  EM_ASM({ if (Module.tategakiEnded) Module.tategakiEnded($0); }, status);
  return status;
}

// The read marks live with the saves the page keeps (as the replay keeps
// them with --save-dir), so they are kept, exported and imported alike.
std::string ReadMarksPath(const tategaki::SavePlace& place) {
  return place.chosen && place.error.empty() ? place.PathFor("read-marks.txt") : std::string();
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
  // settings, read marks kept in the save place, when there is one.
  tategaki::ReaderOptions reader = tategaki::ReaderOptionsFor(".", "", false);
  reader.readMarksPath = ReadMarksPath(setup.place);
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
  bool profile = false, text = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--save-dir" && hasValue) {
      saveDirectory = argv[++i];
    } else if (arg == "--text") {
      text = true;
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
  tategaki::SetKeepWrites([] { return tategaki_page_keep_writes() != 0; });
  if (!tracePath.empty()) return Ended(PlayTrace(setup, tracePath, reportPath, audioPath, profile));

  tategaki::WindowOptions window;  // nothing remembered: the page sizes the canvas
  std::string error;
  auto backend = tategaki::SdlBackend::Create(window, error);
  if (!backend) return PageError(error);
  tategaki::ReaderOptions reader = tategaki::ReaderOptionsFor(".", "", false);
  // F12's screenshots land here, and the page hands each to the reader as
  // a download.
  reader.screenshotFolder = "/screenshots";
  reader.readMarksPath = ReadMarksPath(setup.place);
  PageText pageText;
  return Ended(
      tategaki::RunGame(*backend, setup.place, nullptr, {}, true, setup.checked, &reader, text ? &pageText : nullptr));
}
