// Game controllers and touch, played headless from traces: the focus moves
// among a screen's own hot spots, a pad alone reaches every screen and
// leaves it, and a finger taps, holds and swipes; the mapping's rules
// checked against the rectangles themselves.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "platform/backend/pad_mapping.h"
#include "tests/engine_fixture.h"

namespace tategaki {
namespace {

ScreenSpots Spots(std::initializer_list<HotSpot> spots, int back = -1) {
  ScreenSpots screen;
  for (const HotSpot& spot : spots) screen.spots[screen.count++] = spot;
  screen.back = back;
  screen.serial = 1;
  return screen;
}

// The system menu's rectangles in the order it publishes them.
const ScreenSpots kMenu = Spots({{230, 0, 800, 600}, {23, 140, 93, 161}, {23, 96, 93, 126}, {23, 175, 144, 196},
                                 {23, 209, 155, 240}, {122, 257, 147, 297}, {190, 257, 215, 297}, {23, 415, 85, 442},
                                 {23, 455, 70, 485}, {23, 335, 48, 375}, {55, 335, 80, 375}, {87, 335, 112, 375},
                                 {119, 335, 144, 375}, {151, 335, 176, 375}, {183, 335, 208, 375}},
                                0);

TEST(PadMapping, FocusGoesToTheNearestSpotInThePressedDirection) {
  struct Case {
    int from, dx, dy, to;
  } cases[] = {
      {9, 1, 0, 10},   // speed 1 → speed 2, along the row
      {14, 1, 0, 6},   // the last speed → the in-page wait's "on", a little right and above
      {12, 0, -1, 5},  // speed 4 → the in-page wait's "off" just above it
      {5, 0, -1, 4},   // → hide the text
      {4, 0, -1, 3},   // → backlog
      {3, 0, -1, 1},   // → save
      {1, 0, -1, 2},   // → load
      {2, 0, -1, 2},   // nothing above load: the focus stays
      {9, 0, 1, 7},    // speed 1 → return to title
      {7, 0, 1, 8},    // → quit
      {0, -1, 0, 6},   // the close rectangle's centre (515,300) → the in-page wait's "on"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextSpot(kMenu, c.from, c.dx, c.dy), c.to) << c.from << " by " << c.dx << "," << c.dy;
  }
}

TEST(PadMapping, TracesTakePadAxisAndTouchEvents) {
  const auto events = ParseInputTrace(
      "100 pad start down\n150 pad dpleft up\n200 axis righttrigger 32767\n250 axis leftx -32768\n"
      "300 touch down 3 0.25 1\n");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::kPad);
  EXPECT_EQ(events[0].a, static_cast<int>(PadButton::kStart));
  EXPECT_EQ(events[0].b, 1);
  EXPECT_EQ(events[1].a, static_cast<int>(PadButton::kDpadLeft));
  EXPECT_EQ(events[1].b, 0);
  EXPECT_EQ(events[2].kind, InputEvent::Kind::kAxis);
  EXPECT_EQ(events[2].a, static_cast<int>(PadAxis::kRightTrigger));
  EXPECT_EQ(events[2].b, 32767);
  EXPECT_EQ(events[3].b, -32768);
  EXPECT_EQ(events[4].kind, InputEvent::Kind::kTouch);
  EXPECT_EQ(events[4].a, static_cast<int>(TouchPhase::kDown));
  EXPECT_EQ(events[4].b, 3);
  EXPECT_DOUBLE_EQ(events[4].x, 0.25);
  EXPECT_DOUBLE_EQ(events[4].y, 1.0);
  for (const char* bad : {"1 pad z down\n", "1 pad a sideways\n", "1 axis leftx 40000\n", "1 axis leftz 0\n",
                          "1 touch down 0 1.5 0\n", "1 touch tap 0 0 0\n", "1 touch down 0 -0.5 0\n",
                          "1 touch down 0 0.5x 0\n", "1 touch down 0 . 0\n", "1 touch down 0 1e-1 0\n",
                          "1 touch down 0 1.0000000001 0\n"}) {
    EXPECT_THROW(ParseInputTrace(bad), TraceError) << bad;
  }
  const auto fractions = ParseInputTrace("1 touch down 0 .5 1.000\n1 touch up 0 0 0.125\n");
  ASSERT_EQ(fractions.size(), 2u);
  EXPECT_DOUBLE_EQ(fractions[0].x, 0.5);
  EXPECT_DOUBLE_EQ(fractions[0].y, 1.0);
  EXPECT_DOUBLE_EQ(fractions[1].x, 0.0);
  EXPECT_DOUBLE_EQ(fractions[1].y, 0.125);
}

// A controller's buttons never reach the engine as keys it reads for
// something else: in a screen, A is the left button and nothing more.
TEST(PadMapping, ButtonsGiveOnlyTheInputsTheyStandFor) {
  InputState input;
  PadMapping pads;
  pads.Button(PadButton::kA, true, 0, input);
  EXPECT_EQ(input.buttons, 1);
  EXPECT_EQ(input.padButtonsHeld, 1);
  pads.Button(PadButton::kA, false, 10, input);  // a short press lasts 50 ms
  EXPECT_EQ(input.buttons, 1);
  pads.Tick(50, input);
  EXPECT_EQ(input.buttons, 0);
  EXPECT_EQ(input.padButtonsHeld, 0);
  pads.Button(PadButton::kRightShoulder, true, 100, input);
  EXPECT_TRUE(input.keys[0x2A]);  // Left Shift, held
  pads.Button(PadButton::kRightShoulder, false, 200, input);
  EXPECT_FALSE(input.keys[0x2A]);
  pads.Button(PadButton::kBack, true, 300, input);
  EXPECT_EQ(input.wheelTotal, 120);
  pads.Button(PadButton::kX, true, 300, input);
  EXPECT_EQ(input.autoTogglePresses, 1);
  pads.Axis(PadAxis::kRightTrigger, 30000, 300, input);
  EXPECT_TRUE(input.skipHeld);
  pads.Axis(PadAxis::kRightTrigger, 0, 400, input);
  EXPECT_FALSE(input.skipHeld);
  for (int code = 0; code < 256; ++code) EXPECT_FALSE(input.keys[code]) << code;
}

// Each device keeps its own holds and the engine sees their union: letting
// go on one never lets go of what another holds.
TEST(PadMapping, LettingGoOnOneDeviceKeepsWhatAnotherHolds) {
  InputState input;
  PadMapping pads;
  input.mouseButtons = 1;  // the left mouse button, held
  input.keyboardKeys[0x2A] = true;  // Left Shift on the keyboard, held
  input.Combine();
  pads.Button(PadButton::kA, true, 0, input);
  pads.Button(PadButton::kRightShoulder, true, 0, input);
  pads.Button(PadButton::kA, false, 100, input);
  pads.Button(PadButton::kRightShoulder, false, 100, input);
  EXPECT_EQ(input.buttons, 1) << "pad A let go released the mouse's button";
  EXPECT_TRUE(input.keys[0x2A]) << "RB let go released the keyboard's Shift";

  // Two pads: one press for both, held until the last lets go; one pad
  // unplugged lets go only of its own.
  InputState two;
  PadMapping both;
  both.Button(PadButton::kA, true, 0, two, /*pad=*/7);
  both.Button(PadButton::kA, true, 10, two, /*pad=*/9);
  EXPECT_EQ(two.padButtonsHeld, 1);
  both.Button(PadButton::kA, false, 100, two, 7);
  EXPECT_EQ(two.buttons, 1) << "the other pad still holds A";
  both.Button(PadButton::kRightShoulder, true, 100, two, 9);
  both.Button(PadButton::kY, true, 100, two, 7);
  both.PadGone(7, 200, two);
  EXPECT_EQ(two.buttons, 1);
  EXPECT_TRUE(two.keys[0x2A]) << "pad 9's RB";
  EXPECT_FALSE(two.keys[0xC8]) << "pad 7's Y, gone with it";
  both.PadGone(9, 300, two);
  EXPECT_EQ(two.buttons, 0);
  EXPECT_EQ(two.padButtonsHeld, 0);
  for (int code = 0; code < 256; ++code) EXPECT_FALSE(two.keys[code]) << code;
}

class PadTest : public EngineTest {
 protected:
  std::string FileText(const std::string& name) {
    std::ifstream in(dir.path() + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

std::string Press(int64_t ms, const char* button) {
  return std::to_string(ms) + " pad " + button + " down\n" + std::to_string(ms + 80) + " pad " + button + " up\n";
}

// Three pages; the pad turns two of them, opens the system menu, chooses
// speed 4, saves into slot 2 through the dialog, leaves, opens the backlog,
// pages back one page and leaves it.
TEST_F(PadTest, APadAloneReachesEveryScreenAndLeavesIt) {
  Config("30\r\n0\r\n");
  std::string script;
  for (const char* c : {"あ", "い"}) script += Repeat(Sjis(c) + "\r\n", 16);
  Script(script + Sjis("う△"));
  std::string trace = Press(500, "a") + Press(1500, "a") +  // two page ends
                      Press(2500, "start") +                 // the menu: the focus on speed 1, nearest
                      Press(3500, "dpright") + Press(3700, "dpright") + Press(3900, "dpright") +
                      Press(4100, "a") +                     // speed 4
                      Press(4300, "dpup") + Press(4500, "dpup") + Press(4700, "dpup") + Press(4900, "dpup") +
                      Press(5100, "a") +                     // save
                      Press(6500, "dpdown") + Press(6700, "a") +  // slot 2: the dialog, the focus on no
                      Press(7700, "dpleft") + Press(7900, "a") +  // yes
                      Press(9500, "b") +                     // leave the save screen; the menu closes
                      Press(10500, "back") +                 // the backlog, on page 3
                      Press(11500, "leftshoulder") +         // page 2
                      Press(12500, "b");                     // leave it
  const GameRun run = Play(trace, 2000, {}, [](Engine& engine) {
    EXPECT_EQ(engine.backend.input().screen.count, 0) << "every screen left";
  });
  const EngineState& s = *run.state;
  EXPECT_EQ(s.HistoryCount, 4);
  EXPECT_EQ(s.TextSpeed, 4);
  EXPECT_EQ(FileText("config.txt"), "4\r\n0\r\n");
  const std::string slot = FileText("save_02.txt");
  EXPECT_EQ(slot.substr(slot.find("\r\n") + 2, 17), "data/000_0001.txt") << slot;
  EXPECT_EQ(FileText("save_01.txt").substr(0, 7), "NO DATA");
  EXPECT_EQ(s.BacklogCursor > s.HistoryIndex[2] && s.BacklogCursor <= s.HistoryIndex[3], true)
      << "page 2 drawn last: " << s.BacklogCursor;
  EXPECT_EQ(s.ScriptCursor, s.HistoryIndex[3] + 1) << "the story waits at the last △";
}

// "あ▲い△": cell 2 is the ▲, cell 4 the △.
TEST_F(PadTest, ATapAdvancesAClickWait) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ▲い△"));
  EXPECT_EQ(Play("", 500).state->ScriptCursor, 2);
  const GameRun run = Play("1000 touch down 0 0.5 0.5\n1080 touch up 0 0.5 0.5\n", 500);
  EXPECT_EQ(run.state->ScriptCursor, 4);
}

// A finger held still for 500 ms is the right button: the text hides; a
// tap is any input, and the text comes back.
TEST_F(PadTest, ALongPressHidesTheTextAndATapBringsItBack) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ△"));
  Play("1000 touch down 0 0.5 0.5\n1700 touch up 0 0.5 0.5\n3000 touch down 0 0.5 0.5\n3080 touch up 0 0.5 0.5\n",
       2000, {{900, dir.path() + "/before.png"}, {2500, dir.path() + "/hidden.png"}, {4500, dir.path() + "/after.png"}});
  const auto before = Shot("before.png"), hidden = Shot("hidden.png"), after = Shot("after.png");
  for (const auto* shot : {&before, &hidden, &after}) ASSERT_EQ(shot->size(), 800u * 600u);
  EXPECT_TRUE(SlotInked(before, 740, 50));
  EXPECT_FALSE(SlotInked(hidden, 740, 50));
  EXPECT_TRUE(SlotInked(after, 740, 50));
}

TEST_F(PadTest, ATwoFingerSwipeDownOpensTheBacklog) {
  Config("30\r\n0\r\n");
  Script(Sjis("あいう△"));
  const std::string swipe =
      "1000 touch down 0 0.4 0.3\n1000 touch down 1 0.6 0.3\n1050 touch move 0 0.4 0.45\n"
      "1050 touch move 1 0.6 0.45\n1100 touch up 0 0.4 0.45\n1100 touch up 1 0.6 0.45\n"
      "2500 touch down 0 0.72 0.97\n2580 touch up 0 0.72 0.97\n";  // the backlog's close button
  EXPECT_EQ(Play("", 500).state->BacklogCursor, 0);
  EXPECT_EQ(Play(swipe, 1000).state->BacklogCursor, 5) << "the page drawn up to the △ at cell 4";
}

TEST_F(PadTest, ASwipeInFromTheLeftEdgeOpensTheSystemMenu) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ△"));
  // In the menu, a tap on speed 8 chooses it; a tap right of x 230 closes.
  const std::string trace =
      "1000 touch down 0 0.01 0.5\n1030 touch move 0 0.05 0.5\n1060 touch move 0 0.12 0.5\n"
      "1100 touch up 0 0.12 0.5\n"
      "2500 touch down 0 0.2 0.59\n2580 touch up 0 0.2 0.59\n"
      "3500 touch down 0 0.6 0.5\n3580 touch up 0 0.6 0.5\n";
  const GameRun run = Play(trace, 1000);
  EXPECT_EQ(run.state->TextSpeed, 8);
  EXPECT_EQ(FileText("config.txt"), "8\r\n0\r\n");
}

}  // namespace
}  // namespace tategaki
