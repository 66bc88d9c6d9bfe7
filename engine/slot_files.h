// The three save slots on disk: the slot file, the history list and the
// thumbnail of each, and the test of whether a slot is filled. The save and
// load screens write and show them; the resume reads them.
#pragma once

#include <string>
#include <string_view>

#include "engine/engine.h"

namespace tategaki {

inline constexpr int kSlots = 3;

std::string SlotFileName(int slot);       // "save_01.txt"
std::string SlotListName(int slot);       // "save_list_01.txt"
std::string SlotThumbnailName(int slot);  // "save01.bmp"

// One of the slots' files, by its name at the top of the game folder.
bool IsSlotFileName(std::string_view name);

// A path read from a slot file names a file the game may read: relative,
// no drive, and inside the game directory once its "." and ".." are
// resolved, exactly as the file-read layer allows.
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

}  // namespace tategaki
