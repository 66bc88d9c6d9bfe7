// A start-up error where a person sees it: a reader who starts the game
// from the desktop's menu or a file manager has no terminal, and stderr
// goes to a journal no one reads.
#pragma once

#include <string>

namespace tategaki {

// Shows `message` in a message box titled "tategaki" and waits until it is
// dismissed, when stderr is not a terminal and a display can be had;
// otherwise does nothing (the caller has printed it already).
void ShowStartupErrorBox(const std::string& message);

}  // namespace tategaki
