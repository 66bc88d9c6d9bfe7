// The desktop as a test drives it: an X display's pointer and keyboard
// through XTest, and a window read back with XGetImage. Kept apart from the
// tests because Xlib's macros (None, Bool, Status) clash with GoogleTest.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tategaki::test {

class XDesktop {
 public:
  XDesktop() = default;
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // False, with `why`, when there is no display or it lacks XTest.
  bool Open(std::string& why);
  void Watch(uint64_t window) { window_ = window; }

  // A viewable window whose title is `title`, searched from the root down
  // (a window manager's frame holds it); 0 when there is none.
  uint64_t FindWindowTitled(const std::string& title);

  bool Viewable();
  // The watched window's title, as its bytes (UTF-8 from SDL).
  std::string Title();
  std::pair<int, int> WindowSize();
  std::pair<int, int> ScreenSize();
  void Focus();
  void Resize(int width, int height);

  void MoveTo(int windowX, int windowY);  // window coordinates
  void MoveOnScreen(int screenX, int screenY);
  // A left click of no hold time: press and release in one request.
  void ZeroHoldClick();
  // Presses the keys in order (X keysym names: "Alt_L", "Return", "F11")
  // and releases them in reverse.
  void Chord(std::initializer_list<const char*> keys);
  // One key pressed or released; a second press of a held key is what a
  // key's auto-repeat sends.
  void Key(const char* key, bool down);

  // Starts openbox when no window manager runs on the display, so that
  // fullscreen and focus behave as on a reader's desktop, and waits until it
  // manages windows. False when there is none to start.
  bool EnsureWindowManager();

  // The window's pixel as 0xRRGGBB.
  uint32_t PixelAt(int windowX, int windowY);
  // The window's pixels as 0xRRGGBB, row by row; empty when unreadable.
  std::vector<uint32_t> Capture();
  // Whether any pixel of the rectangle is brighter than 0x404040.
  bool AnyInk(int left, int top, int width, int height);

 private:
  void* display_ = nullptr;
  int windowManager_ = 0;  // the pid of the openbox we started
  uint64_t window_ = 0;
};

}  // namespace tategaki::test
