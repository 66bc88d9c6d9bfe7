// The headless back end and the input rules: the trace, the virtual clock,
// the wheel, the buttons, the close box and the any-input wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/backend/dik.h"
#include "platform/headless/headless_backend.h"
#include "platform/draw/picture_decode.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

// One event per line: a time in ms, a verb and its arguments. Comments, blank lines and a \r
// before the line end yield nothing, so eleven lines give nine events, and the two at 1000 ms keep
// their written order.
TEST(InputTrace, ReadsEveryKindOfEvent) {
  const auto events = ParseInputTrace(
      "# a comment line\n"
      "500 move 400 300          # pointer\n"
      "600 down left\n"
      "700 up right\n"
      "900 key RETURN down\n"
      "950 key 57 up\n"
      "1000 wheel -4\n"
      "1000 wheelraw 60\n"
      "\n"
      "1200 focus lost\r\n"
      "3000 close\n");
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::kMove);
  EXPECT_EQ(events[0].a, 400);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::kButtonDown);
  EXPECT_EQ(events[2].a, 2);
  EXPECT_EQ(events[3].a, dik::kReturn);
  // A key may be given by number as well as by name; 57 is the DirectInput code of the space bar.
  EXPECT_EQ(events[4].a, dik::kSpace);
  // "wheel" counts notches of 120, so -4 becomes -480, while "wheelraw" passes its 60 through
  // unscaled.
  EXPECT_EQ(events[5].a, -480);
  EXPECT_EQ(events[6].a, 60);
  EXPECT_EQ(events[7].a, 0);
  EXPECT_EQ(events[8].kind, InputEvent::Kind::kClose);
}

TEST(InputTrace, MalformedLinesAreNamed) {
  struct Case {
    const char* text;
    const char* line;
  };
  for (const Case& c : {Case{"10 move 1\n", "line 1"}, Case{"10 close\n5 close\n", "line 2"},
                        Case{"\n\nx move 1 2\n", "line 3"}, Case{"10 key NOSUCHKEY down\n", "line 1"},
                        Case{"10 down thumb\n", "line 1"}, Case{"10 jump\n", "line 1"},
                        Case{"10 focus maybe\n", "line 1"}, Case{"10 key 300 down\n", "line 1"}}) {
    try {
      ParseInputTrace(c.text);
      // Reached only when the parser did not throw; the failure is recorded and the loop goes on
      // to the next case.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const TraceError& error) {
      EXPECT_NE(std::string(error.what()).find(c.line), std::string::npos) << error.what();
    }
  }
}

// The headless clock moves only where a desktop's time passes: a present
// is a 60th of a second, a rest until input looks again a millisecond
// later, a rest until a deadline ends on it (mid-frame too) and never past
// it, and a pump takes no time at all.
TEST(HeadlessClock, PresentsAreSixtiethsRestsEndOnTheirDeadlineAndPumpsTakeNoTime) {
  HeadlessBackend backend{HeadlessOptions{}};
  const Surface frame{nullptr, 0, 0, 0};
  // Each present is worth 16 2/3 ms, so sixty make exactly 1000. A clock that dropped the fraction
  // at each frame would stand at 960.
  for (int i = 0; i < 60; ++i) {
    backend.PumpMessages();
    backend.Present(frame);
  }
  EXPECT_EQ(backend.ClockMs(), 1000) << "no drift over a second";
  for (int i = 0; i < 1000; ++i) backend.PumpMessages();
  EXPECT_EQ(backend.ClockMs(), 1000) << "pumps alone take no time";
  backend.Present(frame);
  EXPECT_EQ(backend.ClockMs(), 1016) << "16 2/3 ms";
  // The clock really stands at 1016 2/3 and reads rounded down; one more millisecond makes it 1017
  // 2/3.
  backend.RestUntilInput();
  EXPECT_EQ(backend.ClockMs(), 1017);
  backend.RestUntil(1020);
  EXPECT_EQ(backend.ClockMs(), 1018);
  backend.RestUntil(1020);
  // The rests step from 1018 2/3 to 1019 2/3 and then only to 1020, because the last is cut short
  // at the deadline. That drops the fraction: had it been kept, the next present would read 1037
  // and not 1036.
  backend.RestUntil(1020);
  EXPECT_EQ(backend.ClockMs(), 1020) << "a rest ends on its deadline";
  backend.Present(frame);
  EXPECT_EQ(backend.ClockMs(), 1036) << "exactly 1020 before the frame: its deadline, not a millisecond after";
  backend.RestUntil(1036);
  backend.RestUntil(1000);
  EXPECT_EQ(backend.ClockMs(), 1036) << "a deadline reached or passed does not move the clock";
  backend.SleepMs(10);
  EXPECT_EQ(backend.ClockMs(), 1046);
  EXPECT_EQ(backend.SpinningPumps(), 0);
}

// A loop that polls without ever resting would stop a replay's clock for
// good; past a bound the clock moves again, and the count says so.
TEST(HeadlessClock, PumpsThatNeverRestStillLetTimePass) {
  HeadlessBackend backend{HeadlessOptions{}};
  // The first kSpinPumps pumps are free; each of the five after them adds one millisecond and one
  // to the count.
  for (int64_t i = 0; i < HeadlessBackend::kSpinPumps + 5; ++i) backend.PumpMessages();
  EXPECT_EQ(backend.SpinningPumps(), 5);
  EXPECT_EQ(backend.ClockMs(), 5);
}

TEST(HeadlessInput, EventsTakeEffectAtTheFirstPumpAtOrAfterTheirTime) {
  HeadlessOptions options;
  options.events = ParseInputTrace("50 down left\n50 down right\n100 up left\n");
  HeadlessBackend backend(options);
  backend.PumpMessages();
  EXPECT_EQ(backend.input().buttons, 0);
  // One millisecond short of the first two events, to pin the exact boundary.
  backend.SleepMs(49);
  backend.PumpMessages();
  EXPECT_EQ(backend.input().buttons, 0);
  backend.SleepMs(1);
  backend.PumpMessages();
  // Buttons are a bit mask, left 1 and right 2. Both events at 50 ms land in the same pump, giving
  // 3, and releasing left later leaves 2.
  EXPECT_EQ(backend.input().buttons, 3);
  EXPECT_NE(backend.input().buttons, 2) << "left and right together are not the right button alone";
  backend.SleepMs(50);
  backend.PumpMessages();
  EXPECT_EQ(backend.input().buttons, 2);
}

TEST(HeadlessInput, TheWheelKeepsItsRemainder) {
  HeadlessOptions options;
  options.events = ParseInputTrace("0 wheelraw 60\n10 wheel 3\n20 wheelraw -200\n");
  HeadlessBackend backend(options);
  backend.PumpMessages();
  // With true the call takes the whole notches out of wheelTotal and leaves the rest; with false
  // it only looks.
  EXPECT_EQ(WheelNotches(backend.input(), true), 0);
  EXPECT_EQ(backend.input().wheelTotal, 60) << "kept for the next read";
  backend.SleepMs(10);
  backend.PumpMessages();
  EXPECT_EQ(WheelNotches(backend.input(), false), 3) << "60 + 360 = 420";
  EXPECT_EQ(WheelNotches(backend.input(), true), 3);
  // Taking three notches left 420 - 360 = 60, which is less than a notch but still counts towards
  // the next turn.
  EXPECT_EQ(WheelNotches(backend.input(), true), 0);
  backend.SleepMs(10);
  backend.PumpMessages();
  EXPECT_EQ(WheelNotches(backend.input(), true), -1) << "60 - 200 = -140 truncates toward zero";
  EXPECT_EQ(backend.input().wheelTotal, -20);
}

TEST(HeadlessInput, TheCloseRequestStaysSetAndEveryRunEnds) {
  HeadlessOptions options;
  options.events = ParseInputTrace("100 close\n");
  options.quietMs = 500;
  HeadlessBackend backend(options);
  int pumps = 0;
  // Nothing here presents, rests or obeys the close, so the clock moves only through the bound on
  // spinning pumps, and the loop ends only when the pump returns non-zero.
  while (backend.PumpMessages() == 0) {
    ++pumps;
    if (backend.ClockMs() >= 100) {
      EXPECT_EQ(backend.input().closeRequest, kCloseRequested);
    }
    backend.input().RequestClose();  // a second press changes nothing
  }
  EXPECT_EQ(backend.input().closeRequest, kCloseRequested);
  EXPECT_GT(backend.ClockMs(), 600) << "the pump fails only once the program ignored the close";
  EXPECT_GT(pumps, 0);
}

TEST(HeadlessInput, TheQuietTimePressesTheCloseBox) {
  HeadlessOptions options;
  options.events = ParseInputTrace("1000 move 1 1\n");
  options.quietMs = 300;
  HeadlessBackend backend(options);
  // Quiet time runs from the event's own time, 1000 + 300 = 1300, not from the pump that delivers
  // it here at 1299.
  backend.SleepMs(1299);
  backend.PumpMessages();
  EXPECT_EQ(backend.input().closeRequest, 0);
  backend.SleepMs(1);
  backend.PumpMessages();
  EXPECT_EQ(backend.input().closeRequest, kCloseRequested);
}

TEST(HeadlessInput, TheAnyInputWaitFollowsTheRules) {
  HeadlessOptions options;
  // Return is held at the start; Caps Lock and a click outside the window
  // do not count; then Space is pressed.
  options.events = ParseInputTrace(
      "0 key RETURN down\n"
      "100 key RETURN up\n"
      "200 key CAPITAL down\n"
      "300 move 900 300\n"
      "310 down left\n"
      "320 up left\n"
      "400 focus lost\n"
      "410 move 400 300\n"
      "420 down left\n"
      "430 up left\n"
      "500 key SPACE down\n");
  HeadlessBackend backend(options);
  // Puts Return down before the wait begins, so it counts as already held and neither it nor its
  // release may end the wait.
  backend.PumpMessages();
  // The click at 310 is at x = 900, outside the 800-wide window; the one at 420 is inside, but the
  // focus went at 400. Focus never returns, yet Space still ends the wait: only mouse buttons need
  // the active window.
  EXPECT_EQ(WaitForAnyInput(backend), dik::kSpace);
  EXPECT_GE(backend.ClockMs(), 500);
  HeadlessOptions click;
  click.events = ParseInputTrace("50 down middle\n");
  HeadlessBackend clicked(click);
  EXPECT_EQ(WaitForAnyInput(clicked), -1) << "a mouse button inside the active window";
}

TEST(HeadlessCapture, FramesAtTheirTimesAndTheAudio) {
  test::TempDir dir;
  HeadlessOptions options;
  // Listed latest first, so shots must be taken by time and not by their place in the list.
  options.shots = {{500, dir.path() + "/frame_00000500.png"}, {100, dir.path() + "/frame_00000100.png"}};
  HeadlessBackend backend(options);
  std::vector<Pixel> pixels(800 * 600, MakePixel(10, 20, 30, 255));
  const Surface frame{pixels.data(), 800, 600, 800};
  for (int i = 0; i < 40; ++i) {
    // The first pixel carries the frame number, so the decoded shot tells which frame it caught.
    // Forty frames last 666 ms, past both shots.
    pixels[0] = MakePixel(static_cast<uint32_t>(i), 0, 0, 255);
    backend.Present(frame);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"frame_00000100.png", "frame_00000500.png"}));
  std::ifstream in(dir.path() + "/frame_00000100.png", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto decoded = DecodePng(png);
  ASSERT_TRUE(decoded);
  // Frame 5 is shown from 83 1/3 to 100 ms, and a shot due just as it ends still gets it, not
  // frame 6.
  EXPECT_EQ(decoded->pixels[0], MakePixel(5, 0, 0, 255)) << "the sixth frame is on display at 100 ms";
}

// A wait presents nothing: the shot is the frame that stays on display,
// and a shot whose time never comes, or that cannot be written, is told.
TEST(HeadlessCapture, AShotInsideAWaitIsTheFrameOnDisplayAndNoShotIsLostSilently) {
  test::TempDir dir;
  HeadlessOptions options;
  options.shots = {{1000, dir.path() + "/waiting.png"},
                   {1001, dir.path() + "/no/such/folder.png"},
                   {5000, dir.path() + "/after_the_end.png"}};
  HeadlessBackend backend(options);
  std::vector<Pixel> pixels(800 * 600, MakePixel(0, 200, 0, 255));
  // The only present, which takes the clock to 16 ms; the pumps below carry it past 1000 and 1001
  // by the spin bound alone.
  backend.Present({pixels.data(), 800, 600, 800});
  while (backend.ClockMs() < 2000) backend.PumpMessages();  // a page wait
  // Only the end of the run settles that the 5000 ms shot never comes, so this must precede
  // reading the errors.
  backend.Finish();
  std::ifstream in(dir.path() + "/waiting.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto decoded = DecodePng(png);
  ASSERT_TRUE(decoded) << "written during the wait";
  EXPECT_EQ(decoded->pixels[400 * 800 + 400], MakePixel(0, 200, 0, 255));
  ASSERT_EQ(backend.OutputErrors().size(), 2u);
  EXPECT_NE(backend.OutputErrors()[0].find("cannot write " + dir.path() + "/no/such/folder.png"), std::string::npos);
  EXPECT_NE(backend.OutputErrors()[1].find("before 5000 ms"), std::string::npos);
}

}  // namespace
}  // namespace tategaki
