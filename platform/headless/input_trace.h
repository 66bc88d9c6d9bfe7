// Scripted input for the headless back end: a plain-text trace, one event a
// line at a virtual time in milliseconds, lines in time order, '#' starting
// a comment:
//   500 move 400 300        800x600 coordinates
//   600 down left           left | right | middle
//   900 key RETURN down     a DirectInput name without DIK_, or a code
//   1000 wheel -4           notches, positive away from the reader
//   1000 wheelraw 60        raw units, 120 a notch
//   1200 focus lost         lost | gained
//   3000 close              the close box
//   3100 pad start down     a game controller's button by SDL's name: down | up
//   3200 axis lefty -32768  a controller's axis by SDL's name, -32768..32767
//   3300 touch down 0 0.5 0.5   a finger: down | move | up, its number, x and y
//                               from 0 to 1 across the window's picture
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tategaki {

struct InputEvent {
  enum class Kind { kMove, kButtonDown, kButtonUp, kKeyDown, kKeyUp, kWheelRaw, kFocus, kClose, kPad, kAxis, kTouch };
  int64_t timeMs = 0;
  Kind kind = Kind::kMove;
  int a = 0, b = 0;  // move: x, y; buttons: the bit; keys: the code; wheel: units; focus: 1 gained;
                     // pad: the button, 1 down; axis: the axis, the value; touch: the phase, the finger
  double x = 0, y = 0;  // touch: where, 0 to 1
};

class TraceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The events of a trace; throws TraceError naming the line of the first
// malformed one.
std::vector<InputEvent> ParseInputTrace(std::string_view text);

}  // namespace tategaki
