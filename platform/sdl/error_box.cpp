#include "platform/sdl/error_box.h"

#include <SDL.h>
#include <unistd.h>

namespace tategaki {

void ShowStartupErrorBox(const std::string& message) {
  if (::isatty(STDERR_FILENO)) return;
  // Fails quietly without a display: the line on stderr is all there is.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "tategaki", message.c_str(), nullptr);
}

}  // namespace tategaki
