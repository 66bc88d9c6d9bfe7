// What the window and the input devices report, kept by the back end and
// read by the engine's queries: the close request, focus, held keys and
// buttons, the pointer and the wheel.
#pragma once

#include <array>
#include <cstdint>

namespace tategaki {

inline constexpr int kCloseRequested = 4;
inline constexpr int kWheelUnitsPerNotch = 120;

struct InputState {
  int closeRequest = 0;      // 4 once the close box was pressed; never reset
  bool active = true;        // the window has the focus
  int wheelTotal = 0;        // 120 units a notch, positive away from the reader
  std::array<bool, 256> keys{};  // held, by DirectInput code
  int buttons = 0;           // left 1, right 2, middle 4, more bits for more
  int mouseX = 400, mouseY = 300;  // in 800x600 coordinates, may lie outside
  int padButtonsHeld = 0;    // game-controller buttons down, all pads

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
