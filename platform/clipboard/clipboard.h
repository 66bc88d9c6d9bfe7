// The clipboard: each stretch of text the reader is shown is put on it
// through SDL, so that X11 and Wayland desktops both have it (a pop-up
// dictionary that watches the clipboard picks it up).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/text_shown/text_shown.h"

namespace tategaki {

// On the thread of the window (tategaki's engine thread), whose event pump
// answers the other programs that ask for the clipboard.
std::unique_ptr<TextShownListener> MakeWindowClipboard();

// On a thread of its own with a display connection of its own, for a
// program without a window (tategaki-replay). When no display can be had,
// `onProblem` is told once, on that thread, and the messages are dropped.
std::unique_ptr<TextShownListener> MakeOwnClipboard(std::function<void(const std::string&)> onProblem);

}  // namespace tategaki
