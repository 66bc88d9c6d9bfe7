// Whether the window is on an X display that no window manager runs: a
// kiosk, `startx tategaki`, some handheld sessions. There SDL's fullscreen
// asks a window manager that is not there: the window keeps its size while
// SDL takes it for the screen's, and shows a frame cut off or nothing at
// all. The back end then makes the window cover the screen itself.
#pragma once

namespace tategaki {

// True on an X display with no window manager (none has set the root
// window's _NET_SUPPORTING_WM_CHECK); false elsewhere, and on a display
// other than X (Wayland's compositor is its window manager).
bool DisplayWithoutWindowManager();

}  // namespace tategaki
