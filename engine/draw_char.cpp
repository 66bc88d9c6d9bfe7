#include "engine/draw_char.h"

#include <cmath>

#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "engine/texts.h"
#include "engine/waits.h"
#include "platform/backend/dik.h"

namespace tategaki {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;  // all text is white; type 35 adds a black edge

// The glyph pictures of vertical text: second byte after 0x81, the picture
// and its offset from the slot. The dash's picture depends on the cell
// before, so it is chosen in DrawChar.
struct GlyphPicture {
  uint8_t second;
  int32_t EngineState::*picture;
  int dx, dy;
};
constexpr GlyphPicture kGlyphPictures[] = {
    {0x63, &EngineState::ReaderImage, 10, 2},  {0x75, &EngineState::KakkoImage1, 12, 12},
    {0x76, &EngineState::KakkoImage2, 8, -9},  {0x77, &EngineState::KakkoImage3, 12, 12},
    {0x78, &EngineState::KakkoImage4, 8, -9},  {0x69, &EngineState::KakkoImage5, 10, 12},
    {0x6A, &EngineState::KakkoImage6, 10, -8}, {0x5B, &EngineState::ChoOnImage, 10, 2},
    {0x60, &EngineState::ChoNyoImage, 10, 0},
};

bool IsGlyphPictureSecond(uint8_t second) {
  if (second == 0x5C) return true;  // ―
  for (const auto& g : kGlyphPictures) {
    if (g.second == second) return true;
  }
  return false;
}

// A cell's string drawn in white with a font, as the kit's "%s" drawing.
void DrawCellString(Engine& engine, int x, int y, const char* text, int font) {
  engine.kit.text.DrawFormat(x, y, kWhite, font, "%s", text);
}

}  // namespace

bool IsGlyphPicture(uint8_t b0, uint8_t b1) { return b0 == 0x81 && IsGlyphPictureSecond(b1); }

bool IsSmallKana(uint8_t b0, uint8_t b1) {
  if (b0 == 0x82) {
    for (int b : {0x9F, 0xA1, 0xA3, 0xA5, 0xA7, 0xC1, 0xE1, 0xE3, 0xE5, 0xEC}) {
      if (b1 == b) return true;
    }
  } else if (b0 == 0x83) {
    for (int b : {0x40, 0x42, 0x44, 0x46, 0x48, 0x62, 0x83, 0x85, 0x87, 0x8E, 0x95, 0x96}) {
      if (b1 == b) return true;
    }
  }
  return false;
}

void DrawTextBackStrip(Engine& engine, int x, int y) {
  EngineState& s = engine.s();
  if (s.TextBackOn != 1) return;
  Compositor& draw = engine.kit.draw;
  draw.SelectTarget(kBackBuffer);
  draw.SetBlend(1, s.TextWindowAlpha);
  const int next = s.ScriptCursor + 1;
  const bool lineEnds = CellIs(s, next, 0x0D, 0x0A) ||
                        ((CellIs(s, next, 0x81, 0xA3) || CellIs(s, next, 0x81, 0xA2)) && CellIs(s, next + 1, 0x0D, 0x0A));
  if (y == 30) {
    draw.DrawImage(x, 20, s.TextBackTopImage, true);
  } else if (y == 562) {
    // The hanging row gets no piece.
  } else if (y == 534) {
    draw.DrawImage(x, 534, s.TextBackBottom2Image, true);
  } else if (lineEnds) {
    draw.DrawImage(x, y, s.TextBackBottomImage, true);
  } else {
    draw.DrawImage(x, y, s.TextBackMiddleImage, true);
  }
  draw.SetBlend(1, 255);
}

void DrawChar(Engine& engine, int x, int y) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  SelectAndClear(engine, s.GlyphScratch);
  SelectAndClear(engine, s.CharBoxScratch);

  // The first slot of a page records where the page began. The record
  // stops at the last entry of HistoryIndex instead of writing past it.
  if (s.PenX == 740 && s.PenY == 30) {
    s.LastPageStart = s.ScriptCursor;
    if (s.HistoryCount >= 0 && s.HistoryCount < kHistoryEntries) {
      s.HistoryIndex[static_cast<size_t>(s.HistoryCount)] = s.ScriptCursor;
      s.HistoryCount += 1;
    }
    s.PageStartPictureName = s.CurrentPictureName;
  }

  const auto cell = Cell(s, s.ScriptCursor);
  const char* text = CellString(s, s.ScriptCursor);
  if (cell[0] == 0x81 && IsGlyphPictureSecond(cell[1])) {
    // Rule 1: a prepared picture, drawn with the blend in force.
    int picture, dx, dy;
    if (cell[1] == 0x5C) {
      const bool afterDash = CellIs(s, s.ScriptCursor - 1, 0x81, 0x5C);
      picture = afterDash ? s.Dash2Image : s.DashImage;
      dx = 9, dy = afterDash ? -2 : 2;
    } else {
      const GlyphPicture* g = nullptr;
      for (const auto& candidate : kGlyphPictures) {
        if (candidate.second == cell[1]) g = &candidate;
      }
      picture = s.*(g->picture), dx = g->dx, dy = g->dy;
    }
    draw.SelectTarget(kBackBuffer);
    DrawTextBackStrip(engine, x, y);
    draw.DrawImage(x + dx, y + dy, picture, true);
    draw.SelectTarget(s.TextLayer);
    draw.DrawImage(x + dx, y + dy, picture, true);
  } else if (IsSmallKana(cell[0], cell[1])) {
    draw.SelectTarget(s.TextLayer);
    DrawCellString(engine, x + 14, y - 1, text, s.SmallKanaFont);
    DrawTextBackStrip(engine, x, y);
    draw.SelectTarget(kBackBuffer);
    DrawCellString(engine, x + 14, y - 1, text, s.SmallKanaFont);
  } else if (cell[0] == 0x81 && (cell[1] == 0x41 || cell[1] == 0x42)) {
    // 、 and 。 sit in the slot's upper right; on the back buffer only the
    // part inside the slot's 40x40 box is drawn.
    draw.SelectTarget(s.TextLayer);
    DrawCellString(engine, x + 26, y - 13, text, s.MainTextFont);
    draw.SelectTarget(s.GlyphScratch);
    DrawCellString(engine, 26, -13, text, s.MainTextFont);
    DrawTextBackStrip(engine, x, y);
    draw.SelectTarget(kBackBuffer);
    draw.DrawSubRect(x, y, 0, 0, 40, 40, s.GlyphScratch, true, false);
  } else if (cell[0] == 0x81 && cell[1] == 0x40) {
    DrawTextBackStrip(engine, x, y);  // the full-width space draws nothing
  } else {
    draw.SelectTarget(s.TextLayer);
    DrawCellString(engine, x + 10, y + 2, text, s.MainTextFont);
    draw.SelectTarget(s.CharBoxScratch);
    DrawCellString(engine, 10, 2, text, s.MainTextFont);
    DrawTextBackStrip(engine, x, y);
    draw.SelectTarget(kBackBuffer);
    draw.SetBlend(1, 255);
    draw.DrawImage(x, y, s.CharBoxScratch, true);
  }

  if (s.AnnotationPending == 1) {
    draw.SelectTarget(kBackBuffer);
    draw.DrawImage(x + 36, y + 1, s.AnnotationLayer, true);
    draw.SelectTarget(s.TextLayer);
    draw.DrawImage(x + 36, y + 1, s.AnnotationLayer, true);
    draw.SelectTarget(kBackBuffer);
  }
  s.AnnotationPending = 0;
  NoteCharDrawn(engine);

  if (s.TextSpeed >= 30) return;
  // Pacing: a present every TextSpeed characters, none while Shift is held.
  if (!KeyHeld(engine, dik::kLeftShift) && !KeyHeld(engine, dik::kRightShift)) {
    if (s.SpeedCounter >= s.TextSpeed) {
      PresentFrame(engine);
      s.SpeedCounter = 0;
    }
    s.SpeedCounter += 1;
  }
  if (RightButtonAlone(engine) || KeyHeld(engine, dik::kUp)) HideTextView(engine);
  if (PointerInMenuStrip(engine)) SystemMenu(engine);
  if (PollWheel(engine) > 0) BacklogViewer(engine);
}

void BuildAnnotation(Engine& engine) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  SelectAndClear(engine, s.GlyphScratch);
  SelectAndClear(engine, s.CharBoxScratch);
  SelectAndClear(engine, s.AnnotationLayer);
  NoteAnnotation(engine);
  for (int i = 0; i < 2; ++i) {
    const auto cell = Cell(s, s.ScriptCursor + i);
    const char* text = CellString(s, s.ScriptCursor + i);
    if (cell[0] == '*') {
      // An emphasis mark: one 、 for the pair.
      if (i == 0) DrawCellString(engine, 1, -3, texts::kComma, s.MainTextFont);
    } else if (cell[0] == 0x81 && IsGlyphPictureSecond(cell[1])) {
      // A character that turns in vertical text: drawn upright, then a
      // quarter turn clockwise about the centre of its 29x29 box.
      SelectAndClear(engine, s.GlyphScratch);
      DrawCellString(engine, 0, 0, text, s.AnnotationFont);
      const int glyph = draw.MakeSubImage(0, 0, 29, 29, s.GlyphScratch);
      draw.SelectTarget(s.AnnotationLayer);
      draw.DrawRotated(0, 15 * i + 13, 1.0, static_cast<double>(static_cast<float>(M_PI / 2)), glyph, true, false);
      draw.DeleteImage(glyph);
    } else if (IsSmallKana(cell[0], cell[1])) {
      draw.SelectTarget(s.AnnotationLayer);
      DrawCellString(engine, 3, 14 * i - 2, text, s.AnnotationFont);
    } else if (cell[0] == 0x81 && cell[1] == 0x41) {
      draw.SelectTarget(s.AnnotationLayer);
      DrawCellString(engine, 3, 13 * i, text, s.AnnotationFont);
    } else {
      draw.SelectTarget(s.AnnotationLayer);
      DrawCellString(engine, 0, 13 * i, text, s.AnnotationFont);
    }
  }
  s.AnnotationPending = 1;
}

}  // namespace tategaki
