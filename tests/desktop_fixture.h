// The fixture of the tests on a real X display (Xvfb in CI): a game run
// on the engine's own thread in an sdl window, while the test's thread
// plays the desktop and the reader through XTest and reads the window back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/run_game.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/window_memory.h"
#include "tests/engine_fixture.h"
#include "tests/x_desktop.h"

namespace tategaki {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A solid picture file of `width` x `height`.
std::vector<uint8_t> SolidPng(int width, int height, Pixel colour);
// A sine tone of `seconds` as a WAV file.
std::vector<uint8_t> ToneWav(double seconds);

// Whether the display has a window manager (one is started for the whole
// run when it has none), as a desktop has.
bool DesktopHasWindowManager();
// Whether the run is on a display left without a window manager
// (TATEGAKI_TEST_BARE_DISPLAY set): the tests that need one are skipped.
bool BareDisplay();

class DesktopTest : public ::testing::Test {
 protected:
  test::TempDir game;
  test::TempDir config;
  test::XDesktop x;
  std::thread engineThread;
  std::atomic<bool> ended{false};
  std::atomic<SdlBackend*> live{nullptr};
  std::unique_ptr<EngineState> finalState;
  int status = -1;
  // Set by the tests that run on a display without a window manager.
  bool bareDisplayTest = false;

  void SetUp() override {
    if (std::string why; !x.Open(why)) GTEST_SKIP() << why;
    if (BareDisplay() != bareDisplayTest) GTEST_SKIP() << (bareDisplayTest ? "for a display without a window manager"
                                                                            : "for a display with a window manager");
    if (!bareDisplayTest && !DesktopHasWindowManager()) {
      GTEST_SKIP() << "no window manager on the display, and no openbox to start";
    }
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    game.Write("config.txt", "30\r\n0\r\n");
    // The menu strip in pure red, so the menu's opening shows on screen.
    game.Write("data/system/system_left.png", SolidPng(60, 600, 0xFFFF0000u));
  }

  void TearDown() override {
    if (engineThread.joinable()) {
      // A test that failed midway may leave the engine in the menu, which
      // ignores the close box: click it shut, and never wait for ever.
      for (int attempt = 0; attempt < 10 && !CloseAndWait(1s); ++attempt) {
        MoveToPicture(600, 300);
        x.ZeroHoldClick();
      }
      if (!ended) {
        std::fprintf(stderr, "desktop_test: the engine did not end\n");
        std::_Exit(1);
      }
      if (engineThread.joinable()) engineThread.join();
    }
    unsetenv("SDL_AUDIODRIVER");
  }

  // For a test that watches the engine from within: what stands in front
  // of the window (the window itself when unset), and what is done to the
  // engine before it runs. Both run on the engine's thread.
  std::function<Backend&(SdlBackend&)> frontOf;
  std::function<void(Engine&)> beforeRun;

  // Starts the engine on its own thread; returns once its window is mapped.
  void Start(WindowOptions options = {}) {
    std::promise<uint64_t> windowId;
    auto ready = windowId.get_future();
    if (options.memoryPath.empty()) options.memoryPath = WindowMemoryPath();
    engineThread = std::thread([this, options, &windowId] {
      std::string error;
      auto backend = SdlBackend::Create(options, error);
      if (!backend) {
        windowId.set_value(0);
        ADD_FAILURE() << error;
        return;
      }
      Backend& front = frontOf ? frontOf(*backend) : *backend;
      windowId.set_value(backend->NativeWindowForTest());
      Kit kit(front, game.path(), game.path() + "/Log.txt");
      Engine engine(kit, front);
      if (beforeRun) beforeRun(engine);
      live = backend.get();
      status = RunEngine(engine);
      live = nullptr;
      finalState = std::move(engine.state);
      ended = true;
    });
    // Making the window waits until the window manager maps it; one that
    // never does would hold the test until the runner's time limit.
    if (ready.wait_for(20s) != std::future_status::ready) {
      std::fprintf(stderr, "desktop_test: the engine's window was not made within 20 s\n");
      std::_Exit(1);
    }
    const uint64_t window = ready.get();
    ASSERT_NE(window, 0u) << "no X11 window";
    x.Watch(window);
    ASSERT_TRUE(WaitFor([&] { return x.Viewable(); }, 5s));
    x.Focus();
  }

  // Asks the engine to close as the close box does, and waits for its end.
  bool CloseAndWait(std::chrono::milliseconds limit = 5s) {
    if (SdlBackend* backend = live.load()) backend->PushQuitForTest();
    const bool done = WaitFor([&] { return ended.load(); }, limit);
    if (done && engineThread.joinable()) engineThread.join();
    return done;
  }

  // The pointer to picture coordinates, the picture scaled into the window
  // as it is now.
  void MoveToPicture(int px, int py) {
    const auto [width, height] = x.WindowSize();
    const FrameRect fit = FitPicture(width, height);
    x.MoveTo(fit.x + px * fit.width / 800, fit.y + py * fit.height / 600);
  }

  // A click outside the menu's panel closes it. The menu reads no click
  // while it fades in, which on a loaded machine can outlast the moment its
  // strip first shows on screen: a click it did not take is made again,
  // until the strip at (wx, wy) is gone.
  bool CloseMenu(int wx, int wy) {
    MoveToPicture(600, 300);
    return WaitFor(
        [&] {
          std::this_thread::sleep_for(100ms);
          x.ZeroHoldClick();
          return WaitFor([&] { return !MenuShown(wx, wy); }, 1s);
        },
        8s);
  }

  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (condition()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return condition();
  }

  // Whether the character box of slot (sx, sy) shows ink, the picture
  // scaled into the window as it is now.
  bool SlotInked(int sx, int sy) {
    const auto [width, height] = x.WindowSize();
    const FrameRect fit = FitPicture(width, height);
    const int left = fit.x + (sx + 12) * fit.width / 800, right = fit.x + (sx + 34) * fit.width / 800;
    const int top = fit.y + (sy + 4) * fit.height / 600, bottom = fit.y + (sy + 26) * fit.height / 600;
    return x.AnyInk(left, top, right - left, bottom - top);
  }
  bool MenuShown(int wx, int wy) { return x.PixelAt(wx, wy) == 0xFF0000; }
  std::string LogText() {
    std::ifstream in(game.path() + "/Log.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Slots of the first column: the first character and the ones below it.
constexpr int kColumnX = 740, kRow1 = 30, kRow2 = 58, kRow3 = 86;

}  // namespace tategaki
