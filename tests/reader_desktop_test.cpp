// The reader's room on a real window (Xvfb in CI): Tab pressed through
// XTest skips the demo, read to its end beforehand, and the wall time the
// skip takes is measured.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "apps/run_game.h"
#include "engine/script_buffer.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"
#include "tests/test_support.h"
#include "tests/x_desktop.h"

namespace tategaki {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool AtTheDemosEnd(const EngineState& s) {
  return s.ScriptPath.View() == "data/scene002.txt" && CellIs(s, s.ScriptCursor, 0x81, 0xA1);
}

TEST(ReaderDesktopTest, TabSkipsTheDemoAfterAFullReadInARealWindow) {
  test::XDesktop x;
  if (std::string why; !x.Open(why)) GTEST_SKIP() << why;
  test::TempDir saves, config;
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ReaderOptions reader;
  reader.readMarksPath = saves.path() + "/read-marks.txt";
  SavePlace place;
  place.directory = saves.path();

  // The demo read to its end with a click every 2.5 s, headless.
  {
    HeadlessOptions options;
    options.events = ParseInputTrace(FileText(TATEGAKI_SOURCE_DIR "/bench/demo_clicks_trace.txt"));
    options.quietMs = 500;
    HeadlessBackend backend(options);
    bool read = false;
    RunGame(backend, place, [&](Engine& engine) { read = AtTheDemosEnd(engine.s()); }, TATEGAKI_DEMO_GAME, true,
            nullptr, &reader);
    ASSERT_TRUE(read) << "the clicks did not read the demo to its end";
  }

  // Then played in a window, with Tab pressed once it shows.
  std::atomic<const EngineState*> state{nullptr};
  std::atomic<SdlBackend*> live{nullptr};
  std::atomic<bool> ended{false};
  std::promise<uint64_t> windowId;
  auto ready = windowId.get_future();
  std::thread engineThread([&] {
    std::string error;
    WindowOptions options;
    auto backend = SdlBackend::Create(options, error);
    if (!backend) {
      windowId.set_value(0);
      return;
    }
    windowId.set_value(backend->NativeWindowForTest());
    ReaderRoom room(*backend, reader);
    Kit kit(room, TATEGAKI_DEMO_GAME, saves.path() + "/Log.txt");
    kit.files.SetSaveDirectory(saves.path());
    Engine engine(kit, room);
    room.Attach(engine);
    live = backend.get();
    state = &engine.s();
    RunEngine(engine);
    state = nullptr;
    room.Detach();
    live = nullptr;
    ended = true;
  });
  const uint64_t window = ready.get();
  if (window == 0) {
    engineThread.join();
    GTEST_SKIP() << "no window";
  }
  x.Watch(window);
  auto waitFor = [](const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until && !condition()) std::this_thread::sleep_for(1ms);
    return condition();
  };
  ASSERT_TRUE(waitFor([&] { return x.Viewable(); }, 5s));
  x.Focus();
  std::this_thread::sleep_for(300ms);
  const auto pressed = Clock::now();
  x.Key("Tab", true);
  std::this_thread::sleep_for(30ms);
  x.Key("Tab", false);
  // Read from the test's thread only to see the end come: the engine's
  // thread writes these plain integers, and a sighting a look late costs a
  // millisecond of the measurement.
  const bool reached = waitFor(
      [&] {
        const EngineState* s = state.load();
        return s != nullptr && AtTheDemosEnd(*s);
      },
      120s);
  const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
  if (SdlBackend* backend = live.load()) backend->PushQuitForTest();
  waitFor([&] { return ended.load(); }, 10s);
  engineThread.join();
  ASSERT_TRUE(reached) << "skipping did not reach the demo's end";
  std::printf("the demo skipped in a real window from Tab to its end: %.0f ms of wall time\n", wallMs);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace tategaki
