// Beyond the original: game controllers and touch, mapped onto the inputs
// the engine already reads (the pointer, the two buttons, the wheel and a
// few keys), so that the engine never learns that a pad or a finger was
// there. Both back ends feed their events in (the sdl back end from SDL's
// game controller and finger events, the headless one from its trace) and
// call Tick at every pump.
//
// While the text is read: A is the left button, B the right button, Y the
// Up arrow (hide the text), Start puts the pointer into the menu strip (the
// system menu opens), Back or LB turn the wheel forward a notch (the
// backlog), RB held is Left Shift held, X asks the reader's room to toggle
// auto mode and the right trigger held holds its skip.
//
// In a screen (one that published its hot spots): the d-pad and the left
// stick move a focus among the spots to the nearest in the pressed
// direction, with the pointer at the focused spot's centre so that the
// screen's own hover pictures show it; A is the left button; B and Start
// leave the screen as its own back button does (a click on its back spot,
// or the right button where that leaves); in a screen paged by the wheel,
// LB and RB turn it a notch forward (older) and back (newer).
//
// Everywhere the right stick moves the pointer freely. Touch: a tap is a
// left click at that point, a press held 500 ms a right click, a
// two-finger swipe a wheel turn (fingers moving down turn it forward, as a
// page dragged down shows what came before), a swipe in from the left edge
// opens the system menu.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/backend/input_state.h"

namespace tategaki {

// SDL's names and order for the buttons and axes of a game controller.
enum class PadButton {
  kA, kB, kX, kY, kBack, kGuide, kStart, kLeftStick, kRightStick, kLeftShoulder, kRightShoulder,
  kDpadUp, kDpadDown, kDpadLeft, kDpadRight, kMisc1, kPaddle1, kPaddle2, kPaddle3, kPaddle4, kTouchpad,
  kCount
};
enum class PadAxis { kLeftX, kLeftY, kRightX, kRightY, kLeftTrigger, kRightTrigger, kCount };
enum class TouchPhase { kDown, kMove, kUp };

std::optional<PadButton> PadButtonFromName(std::string_view name);
std::optional<PadAxis> PadAxisFromName(std::string_view name);

// The focus's next spot from spot `from` in the direction (dx, dy), one of
// them 0 and the other ±1: the nearest whose centre lies that way, a step
// off the line counting twice a step along it; `from` when none does.
int NextSpot(const ScreenSpots& screen, int from, int dx, int dy);

inline constexpr int kLongPressMs = 500;

class PadMapping {
 public:
  // `pad` tells the controllers apart (SDL's instance id; 0 in traces).
  void Button(PadButton button, bool down, int64_t nowMs, InputState& input, int64_t pad = 0);
  // A pad unplugged: the buttons it held are let go, and only those.
  void PadGone(int64_t pad, int64_t nowMs, InputState& input);
  void Axis(PadAxis axis, int value, int64_t nowMs, InputState& input);
  // x and y from 0 to 1 across the window's picture.
  void Touch(TouchPhase phase, int64_t finger, double x, double y, int64_t nowMs, InputState& input);
  // At every pump, after the events: held presses let go, the long press,
  // the right stick's pointer, a screen entered or left.
  void Tick(int64_t nowMs, InputState& input);
  // The mouse moved the pointer: it is the mouse's again.
  void MouseMoved(InputState& input) {
    pointerOwned_ = padPointer_ = false;
    input.padFocus = -1;
  }
  // The pad placed the pointer last; a back end leaves it there.
  bool PointerOwned() const { return pointerOwned_; }
  // The spot the focus is on in the screen running now, -1 for none.
  int Focus() const { return focus_; }

 private:
  static constexpr int kButtons = static_cast<int>(PadButton::kCount);
  bool InScreen(const InputState& input) const { return input.screen.count > 0; }
  void Press(PadButton button, int64_t nowMs, InputState& input);
  void Release(PadButton button, InputState& input);
  void MoveFocus(int dx, int dy, InputState& input);
  void PlaceAtFocus(InputState& input);
  void OpenMenu(InputState& input, bool byPad);
  void LeaveScreen(int64_t nowMs, InputState& input);
  void Apply(InputState& input);

  std::array<bool, kButtons> held_{};
  std::array<std::vector<int64_t>, kButtons> holders_;  // the pads holding each button
  std::array<int64_t, kButtons> pressedAt_{};
  std::array<bool, kButtons> releaseLater_{};
  // What each held button gives while it is held, fixed at its press.
  std::array<int, kButtons> givesButtons_{};
  std::array<int, kButtons> givesKey_{};
  std::array<int, static_cast<int>(PadAxis::kCount)> axes_{};
  int stickX_ = 0, stickY_ = 0;  // the left stick's direction as a d-pad
  bool triggerHeld_ = false;
  int64_t leftPulseUntil_ = -1, rightPulseUntil_ = -1;
  bool pointerOwned_ = false;   // the pad or a finger placed the pointer last
  bool padPointer_ = false;     // the pad did: a screen entered gets the focus
  bool placePending_ = false;   // a screen was entered: the focus waits for A's release
  int serial_ = 0;
  int focus_ = -1;
  int64_t lastTickMs_ = -1;
  double pointerX_ = 400, pointerY_ = 300;  // the right stick's, in fractions of a pixel

  struct Finger {
    int64_t id = -1;
    double x = 0, y = 0, startX = 0, startY = 0;
  };
  std::array<Finger, 2> fingers_{};
  int fingersDown_ = 0;
  int64_t touchStartMs_ = 0;
  bool touchMoved_ = false, touchDone_ = false, twoFingers_ = false;
  double swipeAnchorY_ = 0;
};

}  // namespace tategaki
