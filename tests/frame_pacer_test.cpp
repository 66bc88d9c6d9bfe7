// The sdl back end's frame clock against displays a test machine cannot
// have, on a simulated clock: whatever the display does, 255 engine frames
// (a slow fade) last 255 sixtieths of a second, and every frame the display
// has time for is shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sdl/frame_pacer.h"

namespace tategaki {
namespace {

constexpr int64_t kMs = 1'000'000;

struct Display {
  const char* name;
  int64_t refreshNs;  // a present waits for the next refresh; 0: returns at once
  int64_t drawNs;     // the renderer's time for one present
};

struct Played {
  int64_t elapsed;
  int64_t shown;
};

// The engine makes each frame in 2 ms, then presents it.
Played PlayFrames(const Display& display, int frames) {
  FramePacer pacer;
  int64_t now = 1'000 * kMs;
  const int64_t start = now;
  for (int i = 0; i < frames; ++i) {
    now += 2 * kMs;
    if (pacer.ShouldShow(now, /*changed=*/true)) {
      now += display.drawNs;
      if (display.refreshNs > 0) now = (now / display.refreshNs + 1) * display.refreshNs;
    }
    now = std::max(now, pacer.FinishFrame(now));
  }
  return {now - start, pacer.FramesShown()};
}

TEST(FramePacer, AFadeLastsItsFramesOnAnyDisplay) {
  const Display displays[] = {
      {"60 Hz with vsync", 1'000'000'000 / 60, 1 * kMs},
      {"59.94 Hz with vsync", 1'001'000'000 / 60, 1 * kMs},
      {"120 Hz with vsync", 1'000'000'000 / 120, 1 * kMs},
      {"144 Hz with vsync", 1'000'000'000 / 144, 1 * kMs},
      {"vsync that returns at once", 0, 1 * kMs},
      {"a renderer twice too slow", 0, 30 * kMs},
      {"a renderer five times too slow", 0, 80 * kMs},
  };
  const int64_t designed = 255 * kMs * 1000 / 60;
  for (const Display& display : displays) {
    SCOPED_TRACE(display.name);
    const Played run = PlayFrames(display, 255);
    EXPECT_NEAR(static_cast<double>(run.elapsed), static_cast<double>(designed), 2.0 * kMs * 1000 / 60)
        << "within two frames of 4.25 s";
    if (display.drawNs + 2 * kMs < 1000 * kMs / 60 && display.refreshNs <= 1'001'000'000 / 60) {
      EXPECT_GE(run.shown, 250) << "a display that keeps up shows every frame";
    } else {
      EXPECT_GE(run.shown, 255 / (FramePacer::kMostDroppedInARow + 1)) << "a slow one still shows some";
    }
  }
}

// A frame that does not change is not shown again; the clock goes on.
TEST(FramePacer, AnUnchangedFrameIsNotShownAgain) {
  FramePacer pacer;
  int64_t now = 0;
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(pacer.ShouldShow(now, /*changed=*/i == 0), i == 0);
    now = pacer.FinishFrame(now);
  }
  EXPECT_EQ(now, 1000 * kMs) << "sixty frames, one second, to the nanosecond";
  EXPECT_EQ(pacer.FramesShown(), 1);
}

// A stall (a long load) or a wait for input starts the clock afresh: the
// frames after it come at their pace, not all at once to catch up.
TEST(FramePacer, AfterAStallOrAWaitTheClockStartsAfresh) {
  for (const bool waited : {false, true}) {
    FramePacer pacer;
    int64_t now = 0;
    pacer.ShouldShow(now, true);
    now = pacer.FinishFrame(now);
    now += waited ? 40 * kMs : 2'000 * kMs;
    if (waited) pacer.Waited(now);
    EXPECT_TRUE(pacer.ShouldShow(now, true)) << "not late: it begins the clock";
    EXPECT_EQ(pacer.FinishFrame(now), now + 1000 * kMs / 60);
  }
}

// The frame after a rest lasts one frame from the rest's end, the engine's
// drawing in it included, as the replay's clock counts it; drawing that
// outlasts the frame still shows it.
TEST(FramePacer, TheFrameAfterARestEndsAFrameAfterTheRest) {
  for (const int64_t drawing : {5 * kMs, 30 * kMs}) {
    FramePacer pacer;
    int64_t now = 0;
    pacer.ShouldShow(now, true);
    now = pacer.FinishFrame(now);
    const int64_t restEnd = now + 20 * kMs;
    pacer.Waited(restEnd);
    EXPECT_TRUE(pacer.ShouldShow(restEnd + drawing, true)) << "never late";
    EXPECT_EQ(pacer.FinishFrame(restEnd + drawing), restEnd + 1000 * kMs / 60);
  }
}

}  // namespace
}  // namespace tategaki
