#include "platform/sdl/browser_page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <chrono>

namespace tategaki {

void YieldToBrowserUntil(int64_t deadlineNs) {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  // Whole milliseconds, rounded down: the browser's timers are late by a
  // millisecond or more anyway, and a wait that ends early looks again.
  const int64_t ms = deadlineNs > now ? (deadlineNs - now) / 1'000'000 : 0;
  emscripten_sleep(static_cast<unsigned>(ms));
}

bool PageFullscreen() {
  EmscriptenFullscreenChangeEvent status{};
  return emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isFullscreen;
}

void TogglePageFullscreen() {
  // The whole page, so that its canvas keeps filling it at the sharp
  // scaling; the key that asked for it counts as the reader's gesture.
  EM_ASM({
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function() {});
    }
  });
}

void FirstFrameShownInPage() {
  EM_ASM({
    if (Module.tategakiFirstFrame) Module.tategakiFirstFrame();
  });
}

}  // namespace tategaki
