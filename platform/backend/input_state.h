// What the window and the input devices report, kept by the back end and
// read by the engine's queries: the close request, focus, held keys and
// buttons, the pointer and the wheel.
#pragma once

#include <array>
#include <cstdint>

namespace tategaki {

inline constexpr int kCloseRequested = 4;
inline constexpr int kWheelUnitsPerNotch = 120;

// Beyond the original: a screen's hot spots, the rectangles its loop tests
// with the pointer, published by the screen while it runs so that a game
// controller can move a focus among them (platform/backend/pad_mapping.h).
struct HotSpot {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // edges included, 800x600 coordinates
  bool operator==(const HotSpot&) const = default;
};
inline constexpr int kMaxHotSpots = 16;
struct ScreenSpots {
  int count = 0;                          // 0: no screen, the text is read
  std::array<HotSpot, kMaxHotSpots> spots{};
  int back = -1;                          // the spot that leaves; -1: the right button does
  bool pagesByWheel = false;              // the wheel turns the screen's pages (the backlog)
  int serial = 0;                         // changes with every screen entered or left
};

struct InputState {
  int closeRequest = 0;      // 4 once the close box was pressed; never reset
  bool active = true;        // the window has the focus
  int wheelTotal = 0;        // 120 units a notch, positive away from the reader
  std::array<bool, 256> keys{};  // held, by DirectInput code
  int buttons = 0;           // left 1, right 2, middle 4, more bits for more
  int mouseX = 400, mouseY = 300;  // in 800x600 coordinates, may lie outside
  int padButtonsHeld = 0;    // game-controller buttons down, all pads

  // Beyond the original, read by no part of the engine's own logic.
  ScreenSpots screen;        // the screen running now, published by it
  int autoTogglePresses = 0; // a controller asked the reader's room to toggle auto mode
  bool skipHeld = false;     // a controller holds the reader's room's skip
  int padFocus = -1;         // the spot of `screen` the pad's focus is on while the pad is in use

  // What each source holds on its own: `keys` and `buttons` are their
  // union (Combine), so that letting go on one device never lets go of
  // what another still holds. The back ends write the mouse's and the
  // keyboard's; the pad mapping writes what the pads and fingers give.
  int mouseButtons = 0;
  std::array<bool, 256> keyboardKeys{};
  int padButtons = 0;
  std::array<bool, 256> padKeys{};
  void Combine() {
    buttons = mouseButtons | padButtons;
    for (int code = 0; code < 256; ++code) keys[code] = keyboardKeys[code] || padKeys[code];
  }

  // The close box: only the first press changes anything.
  void RequestClose() {
    if (closeRequest == 0) closeRequest = kCloseRequested;
  }
};

// Whole notches turned since the last reset, truncated toward zero; with
// `reset`, only the remainder is kept (+60 gives 0 and keeps 60).
int WheelNotches(InputState& input, bool reset);

// Any input held, as the any-input wait counts it: a key other than Caps
// Lock, Kana and Kanji; a game-controller button; a mouse button while the
// pointer is inside the 800x600 client area and the window is active.
// Returns the key code, -1 for a button, 0 for nothing.
int HeldInput(const InputState& input);

}  // namespace tategaki
