// The waits in which the reader advances, the hide-text view, and the small
// frame helpers every other part builds its loops on.
#pragma once

#include <initializer_list>

#include "engine/engine.h"

namespace tategaki {

void PresentFrame(Engine& engine);
void FadeInStage(Engine& engine);
int PointerInRect(Engine& engine, int x1, int y1, int x2, int y2);
void WaitMs(Engine& engine, int ms);
void SelectAndClear(Engine& engine, int image);
void WaitLeftRelease(Engine& engine);
int PollWheel(Engine& engine);
// Fades a full-screen image in over the back buffer in 32 steps, then
// draws it at full strength: the hide-text views' fade.
void FadeImageIn(Engine& engine, int image);
void HideTextView(Engine& engine);
void ClickWait(Engine& engine);
void PageWait(Engine& engine);

// Held-input helpers the waits and DrawChar share.
bool KeyHeld(Engine& engine, int code);
bool RightButtonAlone(Engine& engine);
bool CloseRequested(Engine& engine);
inline bool PointerInMenuStrip(Engine& engine) { return PointerInRect(engine, 0, 0, 60, 650) == 1; }

// Beyond the original: while a screen runs, the rectangles its loop tests
// are published in the input state, so that a back end can move a game
// controller's focus among them; the screen it runs inside gets its own
// back when it ends. `back` is the spot that leaves the screen, -1 where
// the right button does; `pagesByWheel` says the wheel turns its pages.
// Nothing of the engine reads them.
class ShownHotSpots {
 public:
  ShownHotSpots(Engine& engine, std::initializer_list<HotSpot> spots, int back = -1, bool pagesByWheel = false);
  ~ShownHotSpots();
  ShownHotSpots(const ShownHotSpots&) = delete;
  ShownHotSpots& operator=(const ShownHotSpots&) = delete;

 private:
  Engine& engine_;
  ScreenSpots outer_;
};

}  // namespace tategaki
