// The backlog comes with its own work; until then it returns at once.
#include "engine/screens_api.h"

namespace tategaki {

void BacklogViewer(Engine&) {}

}  // namespace tategaki
