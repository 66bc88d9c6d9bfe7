#include "engine/waits.h"

#include "engine/screens_api.h"
#include "platform/backend/dik.h"

namespace tategaki {
namespace {

// The inputs that advance a page, counted at one moment.
int AdvanceCount(Engine& engine) {
  const InputState& input = engine.backend.input();
  int count = 0;
  for (int code : {dik::kNumpadEnter, dik::kReturn, dik::kSpace, dik::kLeftControl, dik::kRightControl, dik::kLeft}) {
    count += input.keys[code] ? 1 : 0;
  }
  count += (input.buttons & 1) ? 1 : 0;
  return count;
}

bool Active(Engine& engine) { return engine.backend.input().active; }

// Beyond the original: the reader's room may let the wait pass (auto mode,
// skipping read text). Without a room the answer is no.
bool ReaderLetsPass(Engine& engine, WaitKind wait) {
  return engine.reader != nullptr && engine.reader->MayWaitPass(engine, wait);
}

// The reader's time at a wait is the look-ahead's to prepare what follows;
// the text the reader now reads goes to its listeners until the wait ends.
[[nodiscard]] ReaderWaitNote ReaderReads(Engine& engine) {
  NoteWaitBegins(engine);
  engine.backend.ReaderWaitBegins([&engine] { engine.kit.lookAhead.WaitUntilIdle(); });
  return ReaderWaitNote(engine);
}

}  // namespace

ShownHotSpots::ShownHotSpots(Engine& engine, std::initializer_list<HotSpot> spots, int back, bool pagesByWheel)
    : engine_(engine), outer_(engine.backend.input().screen) {
  ScreenSpots& screen = engine.backend.input().screen;
  screen.count = 0;
  for (const HotSpot& spot : spots) {
    if (screen.count < kMaxHotSpots) screen.spots[screen.count++] = spot;
  }
  screen.back = back;
  screen.pagesByWheel = pagesByWheel;
  screen.serial = outer_.serial + 1;
}

ShownHotSpots::~ShownHotSpots() {
  ScreenSpots& screen = engine_.backend.input().screen;
  const int serial = screen.serial + 1;
  screen = outer_;
  screen.serial = serial;
}

bool KeyHeld(Engine& engine, int code) { return engine.backend.input().keys[code]; }
bool RightButtonAlone(Engine& engine) { return engine.backend.input().buttons == 2; }
bool CloseRequested(Engine& engine) { return engine.backend.input().closeRequest == kCloseRequested; }

void PresentFrame(Engine& engine) {
  engine.backend.PumpMessages();
  engine.kit.draw.Present();
}

void FadeInStage(Engine& engine) {
  Compositor& draw = engine.kit.draw;
  draw.SetBright(255, 255, 255);
  draw.SelectTarget(kBackBuffer);
  // 17 rising steps, each over the one before, then the stage at full.
  for (int a = 1; a <= 255; a += 15) {
    draw.SetBlend(1, a);
    draw.DrawImage(0, 0, engine.s().StageScreen, false);
    PresentFrame(engine);
  }
  draw.SetBlend(1, 255);
  draw.DrawImage(0, 0, engine.s().StageScreen, false);
  PresentFrame(engine);
}

int PointerInRect(Engine& engine, int x1, int y1, int x2, int y2) {
  if (!Active(engine)) return 0;
  EngineState& s = engine.s();
  s.MouseX = engine.backend.input().mouseX;
  s.MouseY = engine.backend.input().mouseY;
  return x1 <= s.MouseX && s.MouseX <= x2 && y1 <= s.MouseY && s.MouseY <= y2 ? 1 : 0;
}

void WaitMs(Engine& engine, int ms) {
  const int32_t start = engine.backend.ClockMs();
  // The clock wraps at 31 bits; the difference is taken within them.
  auto waiting = [&] { return ((engine.backend.ClockMs() - start) & 0x7FFFFFFF) < ms; };
  while (waiting()) {
    if (engine.backend.PumpMessages() == -1) return;
    if (waiting()) engine.backend.RestUntil(static_cast<int32_t>((int64_t{start} + ms) & 0x7FFFFFFF));
  }
}

void SelectAndClear(Engine& engine, int image) {
  engine.kit.draw.SelectTarget(image);
  engine.kit.draw.ClearTarget();
}

void WaitLeftRelease(Engine& engine) {
  while (engine.backend.input().buttons & 1) {
    if (engine.backend.PumpMessages() == -1) return;
    if (engine.backend.input().buttons & 1) engine.backend.RestUntilInput();
  }
}

int PollWheel(Engine& engine) {
  if (!Active(engine)) return 0;
  return WheelNotches(engine.backend.input(), true);
}

void FadeImageIn(Engine& engine, int image) {
  Compositor& draw = engine.kit.draw;
  for (int a = 1; a <= 250; a += 8) {
    draw.SetBlend(1, a);
    draw.DrawImage(0, 0, image, false);
    PresentFrame(engine);
  }
  draw.SetBlend(1, 255);
  draw.DrawImage(0, 0, image, false);
  PresentFrame(engine);
}

void HideTextView(Engine& engine) {
  Compositor& draw = engine.kit.draw;
  const int capture = draw.MakeOffscreen(800, 600, false);
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, capture);
  draw.SelectTarget(kBackBuffer);  // presents the frame once
  FadeImageIn(engine, engine.s().PictureScreen);
  WaitForAnyInput(engine.backend);
  FadeImageIn(engine, capture);
  draw.DeleteImage(capture);
}

void ClickWait(Engine& engine) {
  EngineState& s = engine.s();
  if (s.SkipLineWait == 1 || s.PendingLoadSlot > 0) return;
  if ((KeyHeld(engine, dik::kLeftShift) || KeyHeld(engine, dik::kRightShift)) && Active(engine)) return;
  const ReaderWaitNote reading = ReaderReads(engine);
  PresentFrame(engine);
  for (bool advance = false; !advance;) {
    engine.backend.PumpMessages();
    PresentFrame(engine);
    if (ReaderLetsPass(engine, WaitKind::kClickWait)) return;
    if (!Active(engine)) continue;
    if (KeyHeld(engine, dik::kNumpadEnter) || KeyHeld(engine, dik::kReturn)) return;
    for (int code : {dik::kSpace, dik::kLeftShift, dik::kRightShift, dik::kLeftControl, dik::kRightControl, dik::kLeft}) {
      advance |= KeyHeld(engine, code);
    }
    advance |= (engine.backend.input().buttons & 1) != 0;
    if (s.RestartFlag == 1 || s.PendingLoadSlot > 0) return;
    const int wheel = PollWheel(engine);
    if (wheel > 0) BacklogViewer(engine);
    if (wheel < 0) advance = true;
    if (RightButtonAlone(engine) || KeyHeld(engine, dik::kUp)) HideTextView(engine);
    if (PointerInMenuStrip(engine)) {
      SystemMenu(engine);
      if (s.PendingLoadSlot >= 1) return;
    }
    if (KeyHeld(engine, dik::kRight)) BacklogViewer(engine);
    if (CloseRequested(engine)) EndProgram(engine, 0);
  }
  // A click passes on the press and returns 50 ms after the release; a
  // held button passes one mark every 500 ms.
  const int32_t start = engine.backend.ClockMs();
  if (!(engine.backend.input().buttons & 1)) {
    WaitMs(engine, 50);
    return;
  }
  for (;;) {
    engine.backend.PumpMessages();
    if (((engine.backend.ClockMs() - start) & 0x7FFFFFFF) > 500) return;
    if (CloseRequested(engine)) EndProgram(engine, 0);
    if (!(engine.backend.input().buttons & 1)) {
      WaitMs(engine, 50);
      return;
    }
    engine.backend.RestUntil(static_cast<int32_t>((int64_t{start} + 501) & 0x7FFFFFFF));
  }
}

void PageWait(Engine& engine) {
  EngineState& s = engine.s();
  const ReaderWaitNote reading = ReaderReads(engine);
  engine.kit.draw.Present();
  int base = AdvanceCount(engine);
  PollWheel(engine);
  const int32_t start = engine.backend.ClockMs();
  int wheelSum = 0;
  // First phase: until the held inputs change.
  int count = base;
  while (count == base) {
    engine.backend.PumpMessages();
    if (ReaderLetsPass(engine, WaitKind::kPageWait)) return;
    if (!Active(engine)) {
      engine.backend.RestUntilInput();
      continue;
    }
    if (PointerInMenuStrip(engine)) SystemMenu(engine);
    if (s.PendingLoadSlot >= 1 || s.RestartFlag == 1) return;
    count = AdvanceCount(engine);
    engine.backend.PumpMessages();
    if (((engine.backend.ClockMs() - start) & 0x7FFFFFFF) > 500) {
      wheelSum += PollWheel(engine);
      if (wheelSum > 0) {
        BacklogViewer(engine);
        wheelSum = 0;
      } else if (wheelSum < -3) {
        count += 1;
      }
    }
    if (RightButtonAlone(engine) || KeyHeld(engine, dik::kUp)) HideTextView(engine);
    if (KeyHeld(engine, dik::kRight)) BacklogViewer(engine);
    if (CloseRequested(engine)) EndProgram(engine, 0);
    if (count == base) engine.backend.RestUntilInput();
  }
  // Second phase: until they change again (a click's release).
  base = count;
  while (count == base) {
    engine.backend.PumpMessages();
    if (ReaderLetsPass(engine, WaitKind::kPageWait)) return;
    if (!Active(engine)) {
      engine.backend.RestUntilInput();
      continue;
    }
    if (PointerInMenuStrip(engine)) {
      SystemMenu(engine);
      if (s.PendingLoadSlot >= 1 || s.RestartFlag == 1) return;
    }
    count = AdvanceCount(engine);
    const int wheel = PollWheel(engine);
    if (wheel > 0) BacklogViewer(engine);
    if (wheel < 0) count += 1;
    if (RightButtonAlone(engine) || KeyHeld(engine, dik::kUp)) HideTextView(engine);
    if (KeyHeld(engine, dik::kRight)) BacklogViewer(engine);
    if (CloseRequested(engine)) EndProgram(engine, 0);
    if (count == base) engine.backend.RestUntilInput();
  }
}

}  // namespace tategaki
