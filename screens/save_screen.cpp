// The save screen: three slots to save into or empty.
#include "engine/interface_pictures.h"
#include "engine/screens_api.h"
#include "engine/texts.h"
#include "engine/waits.h"
#include "screens/slot_screen.h"

namespace tategaki {

void SaveScreen(Engine& engine) {
  Compositor& draw = engine.kit.draw;
  const int entry = draw.MakePlainImage(800, 600);
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, entry);
  draw.SelectTarget(kBackBuffer);
  engine.backend.PumpMessages();
  const SlotScreenLook look{pictures::kSaveMenu, MakeColour(240, 240, 255), MakeColour(210, 210, 255), 29, false};
  bool filled[kSlots] = {};
  int screen = BuildSlotScreen(engine, look, entry, true, -1, filled);
  const ShownHotSpots spots = ShowSlotScreenSpots(engine);
  WaitLeftRelease(engine);
  // Between looks, the screen rests until the next input.
  for (;; engine.backend.RestUntilInput()) {
    engine.backend.PumpMessages();
    if (engine.backend.input().buttons == 2) break;  // the right button alone leaves
    if (!(engine.backend.input().buttons & 1)) continue;
    int row = -1;
    for (int i = 0; i < kSlots && row < 0; ++i) {
      if (PointerInRect(engine, 230, kRowY[i][0], 750, kRowY[i][1])) row = i;
    }
    if (row < 0) {
      if (PointerInRect(engine, 565, 530, 713, 573)) break;  // the back button
      continue;
    }
    // A filled slot's "Delete" label empties it; anywhere else in the row
    // saves. An answer of no changes nothing.
    bool changed = false;
    if (filled[row] && PointerInRect(engine, 514, kDeleteY[row], 544, kDeleteY[row] + 10)) {
      if (ConfirmDialog(engine, texts::kSaveDeleteQuestion[row]) == 1) {
        WriteEmptySlot(engine, row + 1);
        changed = true;
      }
    } else if (ConfirmDialog(engine, texts::kSaveQuestion[row]) == 1) {
      WriteSlot(engine, row + 1);
      changed = true;
    }
    if (changed) {
      screen = BuildSlotScreen(engine, look, entry, false, screen, filled);
      WaitLeftRelease(engine);
    }
  }
  draw.DeleteImage(entry);
  draw.DeleteImage(screen);
}

}  // namespace tategaki
