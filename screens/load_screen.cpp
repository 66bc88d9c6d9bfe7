// The load screen: a filled slot chosen to resume, or emptied.
#include "engine/interface_pictures.h"
#include "engine/screens_api.h"
#include "engine/texts.h"
#include "engine/waits.h"
#include "screens/slot_screen.h"

namespace tategaki {

// Loads nothing itself: a confirmed choice is left in `PendingLoadSlot` as 1 to 3, which the
// system menu looks at after the return. Leaving by the right or back button does not touch it.
void LoadScreen(Engine& engine) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  const int entry = draw.MakePlainImage(800, 600);
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, entry);
  draw.SelectTarget(kBackBuffer);
  engine.backend.PumpMessages();
  const SlotScreenLook look{pictures::kLoadMenu, MakeColour(255, 210, 210), MakeColour(250, 200, 200), 255, true};
  bool filled[kSlots] = {};
  int screen = BuildSlotScreen(engine, look, entry, true, -1, filled);
  const ShownHotSpots spots = ShowSlotScreenSpots(engine);
  // Captures `screen` by reference, so it deletes the image of the latest rebuild and not the
  // first one.
  auto leave = [&] {
    draw.DeleteImage(entry);
    draw.DeleteImage(screen);
  };
  // Between looks, the screen rests until the next input.
  for (;; engine.backend.RestUntilInput()) {
    engine.backend.PumpMessages();
    // An exact match: with both buttons down the value is 3, and the press goes on as a left
    // click.
    if (engine.backend.input().buttons == 2) {  // the right button alone: no load
      leave();
      return;
    }
    if (!(engine.backend.input().buttons & 1)) continue;
    int row = -1;
    for (int i = 0; i < kSlots && row < 0; ++i) {
      if (PointerInRect(engine, 230, kRowY[i][0], 750, kRowY[i][1])) row = i;
    }
    if (row < 0) {
      if (PointerInRect(engine, 565, 530, 713, 573)) {  // the back button
        WaitLeftRelease(engine);
        leave();
        engine.backend.PumpMessages();
        return;
      }
      continue;
    }
    // Read before any wait or question, so moving the pointer afterwards cannot turn a load into a
    // delete.
    const bool onDelete = PointerInRect(engine, 514, kDeleteY[row], 544, kDeleteY[row] + 10) == 1;
    if (row == 1 && !(onDelete && filled[row])) WaitLeftRelease(engine);  // row 2 waits first
    if (!filled[row]) continue;  // an empty slot does nothing
    if (onDelete) {
      if (ConfirmDialog(engine, texts::kLoadDeleteQuestion[row]) == 1) {
        if (row == 1) WaitLeftRelease(engine);
        // Rows count from 0 and slots from 1: row 2 empties slot 3.
        WriteEmptySlot(engine, row + 1);
        if (row != 1) WaitLeftRelease(engine);
        // The rebuild deletes the old image and refreshes `filled`, so the emptied row ignores
        // later clicks.
        screen = BuildSlotScreen(engine, look, entry, false, screen, filled);
      }
    } else if (ConfirmDialog(engine, texts::kLoadQuestion[row]) == 1) {
      s.PendingLoadSlot = row + 1;
      if (row == 0) WaitLeftRelease(engine);
      leave();
      if (row == 2) WaitLeftRelease(engine);
      return;
    }
  }
}

}  // namespace tategaki
