// Start-up: the window's settings, the fonts, the off-screen images and the
// interface pictures, "config.txt", and the first script.
#pragma once

#include "engine/engine.h"

namespace tategaki {

// Steps 1 to 24 of start-up; the text flow loop comes next.
void Startup(Engine& engine);

// A decimal value read the standard way: leading blanks, a sign, digits up
// to the first other character; 0 when there are none. Out of range values
// are clamped to 32 bits.
int32_t DecimalValue(const char* text);

}  // namespace tategaki
