// The system screens and commands as the core calls them. The screens and
// the command handlers live in screens/ and commands/.
#pragma once

#include "engine/engine.h"

namespace tategaki {

void SystemMenu(Engine& engine);
void BacklogViewer(Engine& engine);
void ExecuteCommand(Engine& engine);
void ResumeFromSlot(Engine& engine, int slot);

}  // namespace tategaki
