// The slots' screen, shared by the save and load screens: where each slot's
// row and "Delete" label sit, and the screen built from the slots' files.
#pragma once

#include "engine/slot_files.h"
#include "engine/waits.h"

namespace tategaki {

// Each slot's row on the save and load screens (top and bottom) and the
// top of its "Delete" label.
inline constexpr int kRowY[kSlots][2] = {{70, 190}, {230, 350}, {370, 490}};
inline constexpr int kDeleteY[kSlots] = {134, 291, 439};

// How the screen looks: the background, the slot lines, the thumbnails
// and the "Delete" labels, faded in.
struct SlotScreenLook {
  const char* background;  // "data/system/save_menu.png" or load_menu.png
  uint32_t lineColour, labelColour;
  size_t lineLimit;        // characters of a slot line read
  bool loadScreen;         // the load screen's extra draw of slot 3's line
};
// Builds the screen image (released by the caller) and fades it in;
// `filled` receives the SlotUsed flags.
int BuildSlotScreen(Engine& engine, const SlotScreenLook& look, int entryCapture, bool firstBuild,
                    int previousScreen, bool filled[kSlots]);

// Publishes the three rows and the back button while the screen runs (the
// right button leaves too), for a game controller's focus.
ShownHotSpots ShowSlotScreenSpots(Engine& engine);

}  // namespace tategaki
