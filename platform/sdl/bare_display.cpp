/*
 * Asks the X server, over a short-lived connection, whether the root window carries the window
 * manager's property. A build without X11, another video driver or a failed connection answers
 * false.
 */
#include "platform/sdl/bare_display.h"

#include <SDL2/SDL.h>

#include <cstring>

#ifdef TATEGAKI_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace tategaki {

bool DisplayWithoutWindowManager() {
#ifdef TATEGAKI_HAVE_X11
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
  // A connection of our own for one question: SDL keeps its own private.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // True means the atom is only looked up, not created; None already proves that the property was
  // never set.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  bool managed = false;
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // Success alone is not enough: a missing property also succeeds, with no items.
    managed = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                 &items, &left, &data) == Success &&
              items > 0;
    if (data != nullptr) XFree(data);
  }
  XCloseDisplay(display);
  return !managed;
#else
  return false;
#endif
}

}  // namespace tategaki
