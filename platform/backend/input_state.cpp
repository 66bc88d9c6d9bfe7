/*
 * Answers the engine's queries from the state the devices fill in; only a wheel query that resets
 * changes it.
 */
#include "platform/backend/input_state.h"

#include "platform/backend/dik.h"

namespace tategaki {

int WheelNotches(InputState& input, bool reset) {
  const int notches = input.wheelTotal / kWheelUnitsPerNotch;  // truncates toward zero
  // Takes off whole notches only: 300 gives 2 and leaves 60, -150 gives -1 and leaves -30.
  if (reset) input.wheelTotal -= notches * kWheelUnitsPerNotch;
  return notches;
}

int HeldInput(const InputState& input) {
  // Keys win over buttons, the lowest code first.
  for (int code = 1; code < 256; ++code) {
    if (!input.keys[code] || code == dik::kCapsLock || code == dik::kKana || code == dik::kKanji) continue;
    return code;
  }
  if (input.padButtonsHeld > 0) return -1;
  const bool inside = input.mouseX >= 0 && input.mouseX < 800 && input.mouseY >= 0 && input.mouseY < 600;
  if (input.buttons != 0 && inside && input.active) return -1;
  return 0;
}

}  // namespace tategaki
