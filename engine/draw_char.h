// One cell drawn at one pen slot in its vertical form, the text-window
// strip behind it, and the annotation markup's two small characters.
#pragma once

#include "engine/engine.h"

namespace tategaki {

void DrawChar(Engine& engine, int x, int y);
void DrawTextBackStrip(Engine& engine, int x, int y);
void BuildAnnotation(Engine& engine);

// Dashes, brackets and the like drawn from prepared pictures, not a font.
bool IsGlyphPicture(uint8_t b0, uint8_t b1);
// Small kana, drawn with SmallKanaFont (both the text and annotations).
bool IsSmallKana(uint8_t b0, uint8_t b1);

}  // namespace tategaki
