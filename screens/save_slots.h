// The three save slots on disk: the slot file, the history list and the
// thumbnail of each, and the test of whether a slot is filled.
#pragma once

#include <string>

#include "engine/engine.h"

namespace tategaki {

inline constexpr int kSlots = 3;
// Each slot's row on the save and load screens (top and bottom) and the
// top of its "Delete" label.
inline constexpr int kRowY[kSlots][2] = {{70, 190}, {230, 350}, {370, 490}};
inline constexpr int kDeleteY[kSlots] = {134, 291, 439};

std::string SlotFileName(int slot);     // "save_01.txt"
std::string SlotListName(int slot);     // "save_list_01.txt"
std::string SlotThumbnailName(int slot);  // "save01.bmp"

// A path read from a slot file names a file the game may read: relative,
// inside the game directory (no "..", no absolute path, no drive).
bool IsGamePath(std::string_view path);

// Line 1 of a filled slot (its date), or "" when the slot counts as empty.
// A slot whose files are missing is first written empty (the repair).
std::string SlotDateLine(Engine& engine, int slot, size_t lineLimit);

// A line of a slot's files without its CR LF, at most `limit` characters.
// A longer line (a file edited by hand) is cut: the rest of it is skipped,
// so it can neither overflow a field nor spill into the next line.
std::string ReadSlotLine(FileReader& files, int handle, size_t limit);

// Writes the slot empty: "NO DATA" nine times, the list "1".
void WriteEmptySlot(Engine& engine, int slot);
// Writes the current story position into the slot, with its thumbnail
// from MenuCapture. Each file is written whole to a temporary file and
// renamed over the old one.
void WriteSlot(Engine& engine, int slot);

// The slot's screen, shared by the save and load screens: the background,
// the slot lines, the thumbnails and the "Delete" labels, faded in.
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

}  // namespace tategaki
