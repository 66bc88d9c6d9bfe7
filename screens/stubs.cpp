// The save and load screens and the backlog come with their own work; until
// then they return at once (and the menu closes after the first two).
#include "engine/screens_api.h"

namespace tategaki {

void SaveScreen(Engine&) {}
void LoadScreen(Engine&) {}
void BacklogViewer(Engine&) {}

}  // namespace tategaki
