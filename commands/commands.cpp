// Script commands. Dispatch and the handlers come with the commands work;
// until then a bracket command does nothing and a resume changes nothing.
#include "engine/screens_api.h"

namespace tategaki {

void ExecuteCommand(Engine&) {}
void ResumeFromSlot(Engine&, int) {}

}  // namespace tategaki
