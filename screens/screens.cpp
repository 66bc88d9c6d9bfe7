// The system screens. The menu and the backlog come with the screens work;
// until then they return at once.
#include "engine/screens_api.h"

namespace tategaki {

void SystemMenu(Engine&) {}
void BacklogViewer(Engine&) {}

}  // namespace tategaki
