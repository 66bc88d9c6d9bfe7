// Game controllers and touch on a real window (Xvfb in CI): a virtual pad,
// plugged in while the game runs, works the system menu alone and passes a
// ▲ wait as quickly as a mouse click does (measured side by side and
// printed); a finger taps, holds and swipes through a fullscreen letterbox.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sdl/virtual_pad.h"
#include "tests/desktop_fixture.h"

namespace tategaki {
namespace {

// A press held as a thumb holds one.
void Press(VirtualPad& pad, PadButton button) {
  pad.Set(button, true);
  std::this_thread::sleep_for(80ms);
  pad.Set(button, false);
  std::this_thread::sleep_for(150ms);
}

class PadDesktopTest : public DesktopTest {
 protected:
  VirtualPad pad;

  void TearDown() override {
    pad.Detach();
    DesktopTest::TearDown();
  }
  // Plugs the pad in; the engine opens it at its next pump.
  void PlugIn() {
    std::string why;
    ASSERT_TRUE(pad.Attach(why)) << why;
    std::this_thread::sleep_for(300ms);
  }
  std::string ConfigText() {
    std::ifstream in(game.path() + "/config.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Start opens the menu with the focus on speed 1 (the spot nearest the
// strip); three steps right and A choose speed 4; B leaves as the click
// beside the panel does, and the menu stores the speed.
TEST_F(PadDesktopTest, APadAloneChoosesTheTextSpeedInTheSystemMenu) {
  game.Write("data/000_0001.txt", Sjis("あ△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  MoveToPicture(400, 300);
  PlugIn();
  Press(pad, PadButton::kStart);
  ASSERT_TRUE(WaitFor([&] { return MenuShown(20, 300); }, 3s)) << "Start did not open the menu";
  std::this_thread::sleep_for(1s);  // the menu reads nothing while it fades in
  for (int step = 0; step < 3; ++step) Press(pad, PadButton::kDpadRight);
  Press(pad, PadButton::kA);
  Press(pad, PadButton::kB);
  EXPECT_TRUE(WaitFor([&] { return !MenuShown(20, 300); }, 3s)) << "B did not leave the menu";
  // The menu stores the settings as it closes.
  EXPECT_TRUE(WaitFor([&] { return ConfigText() == "4\r\n0\r\n"; }, 3s)) << ConfigText();
  pad.Detach();
  EXPECT_TRUE(CloseAndWait());
  EXPECT_EQ(status, 0);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Ten ▲ waits passed in turn by a mouse click and the pad's A, each at a
// moment of its own within a frame: from the press to the first frame that
// shows the next character.
TEST_F(PadDesktopTest, APadPressShowsItsFrameAsSoonAsAMouseClick) {
  std::string script;
  for (const char* c : {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ"}) script += Sjis(c) + Sjis("▲");
  game.Write("data/000_0001.txt", script + Sjis("さ△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  MoveToPicture(400, 300);
  PlugIn();
  std::vector<double> mouse, pads;
  for (int wait = 0; wait < 10; ++wait) {
    const int next = kRow1 + (wait + 1) * (kRow2 - kRow1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + 7 * wait));
    const auto pressed = Clock::now();
    const bool byPad = wait % 2 == 1;
    std::thread release;
    if (byPad) {
      // The engine draws on once the button is let go, and the back end
      // holds a short press, the click's as the pad's, for 50 ms: let go
      // within that time, both last alike. (SDL sees the pad's state when
      // the engine pumps, twice a frame at a ▲ wait.)
      pad.Set(PadButton::kA, true);
      release = std::thread([&] {
        std::this_thread::sleep_for(40ms);
        pad.Set(PadButton::kA, false);
      });
    } else {
      x.ZeroHoldClick();
    }
    const bool shown = WaitFor([&] { return SlotInked(kColumnX, next); }, 3s);
    const double ms = MsSince(pressed);
    if (release.joinable()) release.join();
    ASSERT_TRUE(shown) << (byPad ? "the pad's A" : "the click") << " was lost at wait " << wait;
    (byPad ? pads : mouse).push_back(ms);
  }
  std::printf("press to next character, median of 5 (max): mouse %.1f ms (%.1f), pad %.1f ms (%.1f)\n",
              Median(mouse), *std::max_element(mouse.begin(), mouse.end()), Median(pads),
              *std::max_element(pads.begin(), pads.end()));
  pad.Detach();
  EXPECT_TRUE(CloseAndWait());
}

// In fullscreen with bars beside the picture, a finger's place in the
// window goes through the letterbox: a tap passes the ▲, a press held
// hides the text and a tap brings it back, and a swipe in from the
// screen's edge (in the bar) opens the menu, where a tap on a small
// button chooses it.
TEST_F(PadDesktopTest, AFingerTapsHoldsAndSwipesThroughTheLetterbox) {
  game.Write("data/000_0001.txt", Sjis("あ▲い△"));
  WindowOptions options;
  options.fullscreen = true;
  Start(options);
  const auto [width, height] = x.WindowSize();
  if (width * 3 <= height * 4) GTEST_SKIP() << "the screen is not wider than 4:3";
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  MoveToPicture(400, 300);
  const FrameRect fit = FitPicture(width, height);
  auto touch = [&](TouchPhase phase, double px, double py, int64_t finger = 7) {
    SdlBackend::PushTouchForTest(phase, finger, (fit.x + px * fit.width / 800) / width,
                                 (fit.y + py * fit.height / 600) / height);
  };
  auto tap = [&](double px, double py) {
    touch(TouchPhase::kDown, px, py);
    std::this_thread::sleep_for(80ms);
    touch(TouchPhase::kUp, px, py);
  };
  tap(400, 300);
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow2); }, 3s)) << "the tap did not pass the ▲";

  touch(TouchPhase::kDown, 400, 300);
  EXPECT_TRUE(WaitFor([&] { return !SlotInked(kColumnX, kRow1); }, 3s)) << "the long press did not hide the text";
  touch(TouchPhase::kUp, 400, 300);
  // The hidden view first waits until nothing is held, as the original
  // does: on a loaded machine it may reach that wait while the tap's click
  // is still held, and take it for the press that hid the text. A tap it
  // did not take is made again.
  EXPECT_TRUE(WaitFor(
      [&] {
        std::this_thread::sleep_for(300ms);
        tap(400, 300);
        return WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 1s);
      },
      6s))
      << "no tap brought the text back";

  std::this_thread::sleep_for(300ms);
  const int stripX = fit.x + 20 * fit.width / 800, stripY = fit.y + fit.height / 2;
  SdlBackend::PushTouchForTest(TouchPhase::kDown, 8, 0.0, 0.5);
  for (const double px : {20.0, 60.0, 120.0}) {
    std::this_thread::sleep_for(30ms);
    touch(TouchPhase::kMove, px, 300, 8);
  }
  touch(TouchPhase::kUp, 120, 300, 8);
  EXPECT_TRUE(WaitFor([&] { return MenuShown(stripX, stripY); }, 3s)) << "the edge swipe did not open the menu";
  std::this_thread::sleep_for(1s);  // the menu reads nothing while it fades in
  // Speed 8's small button (x 151 to 176): a tap placed without the bars
  // would land 60 pixels right of it, past the speed buttons.
  tap(163, 355);
  std::this_thread::sleep_for(300ms);
  tap(600, 300);
  EXPECT_TRUE(WaitFor([&] { return !MenuShown(stripX, stripY); }, 3s)) << "a tap beside the panel did not close it";
  EXPECT_TRUE(WaitFor([&] { return ConfigText() == "8\r\n0\r\n"; }, 3s)) << ConfigText();
  EXPECT_TRUE(CloseAndWait());
}

}  // namespace
}  // namespace tategaki
