// Fixture games for the engine's tests: a script and settings written into
// a scratch game directory, run headless in-process with a trace.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "apps/run_game.h"
#include "engine/startup.h"
#include "platform/headless/headless_backend.h"
#include "platform/draw/picture_decode.h"
#include "tests/test_support.h"

namespace tategaki {

// UTF-8 test text to the Shift-JIS of scripts.
inline std::string Sjis(std::string_view utf8) {
  iconv_t converter = ::iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  ::iconv(converter, &in, &inLeft, &o, &outLeft);
  ::iconv_close(converter);
  out.resize(out.size() - outLeft);
  return out;
}

inline std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An engine started on a game folder, for tests that call its routines
// directly instead of playing a trace.
struct StartedEngine {
  HeadlessBackend backend{HeadlessOptions{}};
  Kit kit;
  Engine engine;
  explicit StartedEngine(const std::string& directory) : kit(backend, directory), engine(kit, backend) {
    Startup(engine);
  }
};

struct GameRun {
  int status = -1;
  std::unique_ptr<EngineState> state;
  int64_t presents = 0;
  std::string log;
};

class EngineTest : public ::testing::Test {
 protected:
  test::TempDir dir;

  void Script(std::string_view sjis) { dir.Write("data/000_0001.txt", sjis); }
  void Config(std::string_view text) { dir.Write("config.txt", text); }

  // Runs the game; `atEnd` sees the engine (and its kit) once the run ended.
  GameRun Play(std::string_view trace, int64_t quietMs = 1000, std::vector<FrameShot> shots = {},
               const std::function<void(Engine&)>& atEnd = nullptr) {
    HeadlessOptions options;
    options.events = ParseInputTrace(trace);
    options.quietMs = quietMs;
    options.shots = std::move(shots);
    HeadlessBackend backend(options);
    Kit kit(backend, dir.path());
    Engine engine(kit, backend);
    GameRun run;
    run.status = RunEngine(engine);
    if (atEnd) atEnd(engine);
    run.state = std::move(engine.state);
    run.presents = backend.Presents();
    return run;
  }
  std::vector<Pixel> Shot(const std::string& name) {
    std::ifstream in(dir.path() + "/" + name, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = DecodePng(png);
    return picture ? picture->pixels : std::vector<Pixel>{};
  }
  // Whether anything is drawn in the character box of slot (x, y).
  static bool SlotInked(const std::vector<Pixel>& frame, int x, int y) {
    for (int py = y + 4; py < y + 26; ++py) {
      for (int px = x + 12; px < x + 34; ++px) {
        if ((frame[static_cast<size_t>(py) * 800 + px] & 0xFFFFFF) > 0x404040) return true;
      }
    }
    return false;
  }
};

}  // namespace tategaki
