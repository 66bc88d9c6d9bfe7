// The system screens and commands as the core calls them. The screens and
// the command handlers live in screens/ and commands/.
#pragma once

#include "engine/engine.h"

namespace tategaki {

void SystemMenu(Engine& engine);
void BacklogViewer(Engine& engine);
// Draws the cell at BacklogCursor into the selected image at slot (x, y).
void BacklogDrawChar(Engine& engine, int x, int y);
void SaveScreen(Engine& engine);
void LoadScreen(Engine& engine);
// Asks a yes/no question (Shift-JIS); 1 for yes, 0 for no.
int ConfirmDialog(Engine& engine, const char* question);
void FadeScreenToBlack(Engine& engine);
void ExecuteCommand(Engine& engine);
// Hands the kit's look-ahead what the script from `cursor` to its next wait
// mark will load and draw.
void LookAheadFrom(Engine& engine, int32_t cursor);
void ResumeFromSlot(Engine& engine, int slot);

}  // namespace tategaki
