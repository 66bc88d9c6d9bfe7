// The main loop: walks ScriptBuffer from ScriptCursor and lays the text out
// in vertical columns, right to left, a page at a time.
#pragma once

#include "engine/engine.h"

namespace tategaki {

// Never returns: the program ends through EndProgram.
[[noreturn]] void TextFlowLoop(Engine& engine);

}  // namespace tategaki
