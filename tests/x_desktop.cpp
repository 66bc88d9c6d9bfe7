/*
 * Acts as a user's hands and eyes on a live X server: it finds a window by its title, sends fake
 * pointer and key events through XTest, and reads back the window's state and pixels. Open comes
 * first, since the rest works through the connection it stores, and Watch must name the window
 * before a method that acts on or reads that window. Methods that send input or change the window
 * end in XSync, so the server has handled the requests on return, but the program that owns the
 * window may not have reacted yet. A test therefore has to poll for the result.
 */
#include "tests/x_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

// POSIX leaves this declaration to the program. The spawned openbox needs the environment because
// DISPLAY in it names the same server that Open connects to.
extern char** environ;

namespace tategaki::test {
namespace {

Display* Of(void* display) { return static_cast<Display*>(display); }

}  // namespace

// Ends only an openbox started here: one found already running leaves windowManager_ at 0. The
// waitpid blocks until the process has gone, so neither a zombie nor a half-closed manager is left
// for the next test.
XDesktop::~XDesktop() {
  if (display_ != nullptr) XCloseDisplay(Of(display_));
  if (windowManager_ > 0) {
    ::kill(windowManager_, SIGTERM);
    ::waitpid(windowManager_, nullptr, 0);
  }
}

// Works in two stages: wait for the manager to announce itself, then prove with a probe window
// that it really maps windows. A manager that was there before the call skips both. A second call
// never spawns a second openbox, because windowManager_ keeps the first pid.
bool XDesktop::EnsureWindowManager() {
  Display* d = Of(display_);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  auto managed = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    // A missing property still returns Success, with no items, so the result and the count are
    // both tested.
    const int result = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &left, &data);
    if (data != nullptr) XFree(data);
    return result == Success && items > 0;
  };
  if (managed()) return true;
  if (windowManager_ == 0) {
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    // Not on the test's own output: a window manager left running would keep
    // the test runner waiting for that output to end.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&quiet, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "openbox", &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    windowManager_ = pid;
  }
  // Up to 500 rests of 10 ms, so about 5 seconds for openbox to announce itself.
  for (int i = 0; i < 500 && !managed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!managed()) return false;
  // The check property comes while openbox is still starting, and a window
  // mapped then is never shown: openbox drops its map request, and SDL,
  // which waits for its window to be mapped, waits for ever. So a probe
  // window is mapped, again and again, until one is.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    // Selected before the map request, or the MapNotify could be sent before anyone listens for
    // it.
    XSelectInput(d, probe, StructureNotifyMask);
    XMapWindow(d, probe);
    XSync(d, False);
    XEvent event;
    bool mapped = false;
    for (int i = 0; i < 50 && !mapped; ++i) {
      // Does not block when no event has come, so each attempt ends after about 50 x 10 ms, and 20
      // attempts after about 10 seconds.
      mapped = XCheckTypedWindowEvent(d, probe, MapNotify, &event);
      if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Destroyed whether it was mapped or not, so a failed attempt leaves no stray window behind
    // for the next one.
    XDestroyWindow(d, probe);
    XSync(d, False);
    if (mapped) return true;
  }
  return false;
}

// Connects to the display that DISPLAY names. When only XTest is missing, the connection stays
// open and the destructor closes it.
bool XDesktop::Open(std::string& why) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    why = "no X display";
    return false;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(Of(display_), &event, &error, &major, &minor)) {
    why = "no XTest on this display";
    return false;
  }
  return true;
}

uint64_t XDesktop::FindWindowTitled(const std::string& title) {
  Display* d = Of(display_);
  // Depth first, each child tested before its own children. The root's children are searched at
  // depth 0 and the descent stops at depth 6, so windows up to seven levels below the root are
  // found.
  std::function<Window(Window, int)> search = [&](Window parent, int depth) -> Window {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      // The name as its bytes, whatever its type (SDL writes UTF8_STRING,
      // which XFetchName does not return).
      XTextProperty name{};
      XWindowAttributes attributes{};
      if (XGetWMName(d, children[i], &name) && name.value != nullptr) {
        const std::string text(reinterpret_cast<const char*>(name.value), name.nitems);
        // A match that is not viewable is passed over and the search goes on, so a hidden window
        // of the same title does not hide the visible one.
        if (text == title && XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable) {
          found = children[i];
        }
        XFree(name.value);
      }
      if (found == 0 && depth < 6) found = search(children[i], depth + 1);
    }
    if (children != nullptr) XFree(children);
    return found;
  };
  return search(DefaultRootWindow(d), 0);
}

std::string XDesktop::Title() {
  XTextProperty name{};
  if (!XGetWMName(Of(display_), window_, &name) || name.value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(name.value), name.nitems);
  XFree(name.value);
  return text;
}

bool XDesktop::Viewable() {
  XWindowAttributes attributes{};
  // IsViewable also needs every ancestor mapped: a window mapped inside an unmapped frame does not
  // count.
  return XGetWindowAttributes(Of(display_), window_, &attributes) && attributes.map_state == IsViewable;
}

std::pair<int, int> XDesktop::WindowSize() {
  XWindowAttributes attributes{};
  XGetWindowAttributes(Of(display_), window_, &attributes);
  return {attributes.width, attributes.height};
}

std::pair<int, int> XDesktop::ScreenSize() {
  Display* d = Of(display_);
  return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

// The window must be viewable by now, as X answers a focus request for any other with a BadMatch
// error.
void XDesktop::Focus() {
  XSetInputFocus(Of(display_), window_, RevertToParent, CurrentTime);
  XSync(Of(display_), False);
}

// Under a window manager this is only a request, which the manager may carry out later or alter;
// WindowSize tells what came of it.
void XDesktop::Resize(int width, int height) {
  XResizeWindow(Of(display_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(Of(display_), False);
}

void XDesktop::MoveTo(int windowX, int windowY) {
  int screenX = 0, screenY = 0;
  Window child = 0;
  // XTest moves the pointer in screen coordinates, so the window's place is asked anew at each
  // call: with its corner at 100,50 the point 10,20 becomes 110,70.
  XTranslateCoordinates(Of(display_), window_, DefaultRootWindow(Of(display_)), windowX, windowY, &screenX, &screenY,
                        &child);
  MoveOnScreen(screenX, screenY);
}

void XDesktop::MoveOnScreen(int screenX, int screenY) {
  XTestFakeMotionEvent(Of(display_), DefaultScreen(Of(display_)), screenX, screenY, CurrentTime);
  XSync(Of(display_), False);
}

void XDesktop::ZeroHoldClick() {
  // The last argument is a delay in milliseconds and CurrentTime is 0, so neither event waits.
  // Both stay in Xlib's buffer until the XSync sends them together.
  XTestFakeButtonEvent(Of(display_), 1, True, CurrentTime);
  XTestFakeButtonEvent(Of(display_), 1, False, CurrentTime);
  XSync(Of(display_), False);
}

void XDesktop::Chord(std::initializer_list<const char*> keys) {
  Display* d = Of(display_);
  for (const char* key : keys) XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(key)), True, CurrentTime);
  // Reverse order keeps a modifier held until the key it modifies is up: Alt_L down, Return down,
  // Return up, Alt_L up.
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(*key)), False, CurrentTime);
  }
  XSync(d, False);
}

void XDesktop::Key(const char* key, bool down) {
  Display* d = Of(display_);
  // The keysym only selects a physical key: "a" and "A" press the same one, and a capital needs
  // Shift held as well.
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(key)), down ? True : False, CurrentTime);
  XSync(d, False);
}

uint32_t XDesktop::PixelAt(int windowX, int windowY) {
  XImage* image = XGetImage(Of(display_), window_, windowX, windowY, 1, 1, AllPlanes, ZPixmap);
  // An unreadable pixel gives 0, which a caller cannot tell from black.
  if (image == nullptr) return 0;
  // The mask drops the spare or alpha byte that a 32-bit pixel may carry above its colour.
  const auto value = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

std::vector<uint32_t> XDesktop::Capture() {
  const auto [width, height] = WindowSize();
  if (width <= 0 || height <= 0) return {};
  XImage* image = XGetImage(Of(display_), window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return pixels;
}

bool XDesktop::AnyInk(int left, int top, int width, int height) {
  // X refuses an image of zero width or height, so an empty rectangle is answered here as holding
  // no ink.
  if (width <= 0 || height <= 0) return false;
  XImage* image = XGetImage(Of(display_), window_, left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool inked = false;
  for (int y = 0; y < height && !inked; ++y) {
    for (int x = 0; x < width && !inked; ++x) inked = (XGetPixel(image, x, y) & 0xFFFFFF) > 0x404040;
  }
  XDestroyImage(image);
  return inked;
}

}  // namespace tategaki::test
