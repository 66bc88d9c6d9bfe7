// What the sdl back end does differently in a browser page: the engine's
// thread is the page's only one, so every sleep hands it back to the
// browser (which draws the canvas, runs the audio and queues input
// meanwhile), and fullscreen is the page's.
#pragma once

#include <cstdint>

namespace tategaki {

// Gives the page to the browser until `deadlineNs` on the steady clock,
// and at least once even when that is past: the canvas shows what was
// drawn only once the browser has it back.
void YieldToBrowserUntil(int64_t deadlineNs);
// The page in fullscreen, or back; true while it is.
void TogglePageFullscreen();
bool PageFullscreen();
// The canvas shows its first frame: the page notes the time, for the
// measurement of its start.
void FirstFrameShownInPage();

}  // namespace tategaki
