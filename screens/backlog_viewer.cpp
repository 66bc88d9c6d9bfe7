// The backlog: past pages of the current script drawn again from the script
// buffer, from the page starts the text recorded, over a dimmed, blurred
// copy of the screen as it was when the viewer opened.
#include <algorithm>
#include <optional>

#include "engine/draw_char.h"
#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "engine/waits.h"
#include "platform/backend/dik.h"

namespace tategaki {
namespace {

constexpr int kFirstColumnX = 740, kLastColumnX = 80, kColumnStep = 44;
constexpr int kFirstRowY = 10, kLastRowY = 542, kRowStep = 28;
constexpr uint32_t kWhite = 0xFFFFFF;

// The recorded start of page `page`; an index outside the record reads as
// cell 0, which draws nothing.
int32_t PageStart(const EngineState& s, int page) {
  return page >= 0 && page < kHistoryEntries ? s.HistoryIndex[static_cast<size_t>(page)] : 0;
}

// The glyph pictures of the backlog: second byte after 0x81, the picture
// and its offset from the slot's top-left reference.
struct GlyphPicture {
  uint8_t second;
  int32_t EngineState::*picture;
  int dx, dy;
};
constexpr GlyphPicture kGlyphPictures[] = {
    {0x63, &EngineState::ReaderImage, 0, 2},   {0x75, &EngineState::KakkoImage1, 0, 12},
    {0x76, &EngineState::KakkoImage2, 0, -5},  {0x77, &EngineState::KakkoImage3, 0, 12},
    {0x78, &EngineState::KakkoImage4, 0, -8},  {0x69, &EngineState::KakkoImage5, 1, 10},
    {0x6A, &EngineState::KakkoImage6, 1, -7},  {0x5B, &EngineState::ChoOnImage, 0, 0},
    {0x60, &EngineState::ChoNyoImage, 0, 0},
};

}  // namespace

void BacklogDrawChar(Engine& engine, int x, int y) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  const auto cell = Cell(s, s.BacklogCursor);
  const char* text = CellString(s, s.BacklogCursor);
  if (cell[0] == 0x81 && cell[1] == 0x5C) {
    if (CellIs(s, s.BacklogCursor - 1, 0x81, 0x5C)) {
      draw.DrawImage(x, y, s.Dash2Image, true);
    } else {
      draw.DrawImage(x, y + 2, s.DashImage, true);
    }
    return;
  }
  if (cell[0] == 0x81) {
    for (const GlyphPicture& g : kGlyphPictures) {
      if (g.second == cell[1]) {
        draw.DrawImage(x + g.dx, y + g.dy, s.*(g.picture), true);
        return;
      }
    }
  }
  if (IsSmallKana(cell[0], cell[1])) {
    engine.kit.text.DrawFormat(x + 6, y - 3, kWhite, s.SmallKanaFont, "%s", text);
  } else if (cell[0] == 0x81 && (cell[1] == 0x41 || cell[1] == 0x42)) {
    engine.kit.text.DrawFormat(x + 15, y - 15, kWhite, s.MainTextFont, "%s", text);
  } else {
    engine.kit.text.DrawFormat(x, y, kWhite, s.MainTextFont, "%s", text);
  }
}

namespace {

// Whether the cell draws nothing in the backlog and is passed over.
enum class Skip { kNone, kCells, kEndColumn };

Skip SkipCells(EngineState& s, int y) {
  const auto c = Cell(s, s.BacklogCursor);
  if (c[0] == '[') {
    s.BacklogCursor += 14;  // a whole bracketed command
    return Skip::kCells;
  }
  if (c[0] == 0x0D && c[1] == 0x0A) {
    s.BacklogCursor += 1;
    return Skip::kEndColumn;
  }
  if (c[0] == 0x81 && (c[1] == 0xA2 || c[1] == 0xA3 || c[1] == 0x9C || c[1] == 0x9A)) {
    s.BacklogCursor += 1;  // △ ▲ ● ★
    return Skip::kCells;
  }
  if (c[0] == '{') {
    // An annotation is not drawn; in the last row it waits for the next column.
    if (y == kLastRowY) return Skip::kEndColumn;
    s.BacklogCursor += 4;
    return Skip::kCells;
  }
  return Skip::kNone;
}

// Pumps the window messages; the viewer ends the program when the window is
// gone, wherever it is.
void Pump(Engine& engine) {
  if (engine.backend.PumpMessages() == -1) EndProgram(engine, 0);
}

// Draws the page from BacklogCursor into the selected page image, column by
// column. The newest page is shown only up to the character being read.
void DrawPageCells(Engine& engine) {
  EngineState& s = engine.s();
  for (int x = kFirstColumnX; x >= kLastColumnX; x -= kColumnStep) {
    for (int y = kFirstRowY; y <= kLastRowY; y += kRowStep) {
      // A page start outside the buffer (a hand-edited save) draws nothing.
      if (s.BacklogCursor > s.ScriptCursor || s.BacklogCursor < 0) return;
      Skip skip;
      do {
        if (CloseRequested(engine)) EndProgram(engine, 0);
        skip = SkipCells(s, y);
      } while (skip == Skip::kCells);
      if (skip == Skip::kEndColumn) break;
      // Passing over a wait mark or a command must not reveal the character
      // after the one being read.
      if (s.BacklogCursor > s.ScriptCursor || s.BacklogCursor >= kScriptCells) return;
      // The last row takes only a hanging closing mark; the column ends there.
      if (y < kLastRowY || IsHangingMark(Cell(s, s.BacklogCursor))) {
        BacklogDrawChar(engine, x, y);
        s.BacklogCursor += 1;
      }
    }
  }
}

// Fades `image` in over the back buffer, a = 0, step, 2 step ... below 200,
// then draws it at full strength.
void FadeIn(Engine& engine, int image, int step) {
  Compositor& draw = engine.kit.draw;
  for (int a = 0; a < 200; a += step) {
    draw.SetBlend(1, a);
    draw.DrawImage(0, 0, image, false);
    PresentFrame(engine);
  }
  draw.SetBlend(1, 255);
  draw.DrawImage(0, 0, image, false);
  PresentFrame(engine);
}

// Renders the page from BacklogCursor into `page` and fades it in.
void RenderPage(Engine& engine, int page, int backdrop) {
  Compositor& draw = engine.kit.draw;
  Pump(engine);
  draw.SelectTarget(page);
  draw.DrawImage(0, 0, backdrop, false);
  DrawPageCells(engine);
  draw.SelectTarget(kBackBuffer);
  FadeIn(engine, page, 30);  // 7 steps
  Pump(engine);
  PollWheel(engine);  // turns made during the fade are dropped
}

struct PageButton {
  int x1, y1, x2, y2;
  int step;  // pages towards the newest; 0 closes the viewer
};
constexpr PageButton kPageButtons[] = {{236, 570, 254, 593, 5},   {270, 568, 365, 588, 1},
                                       {385, 560, 441, 591, -1},  {462, 572, 483, 595, -5},
                                       {532, 568, 620, 595, 0}};

}  // namespace

void BacklogViewer(Engine& engine) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  int shown = s.HistoryCount - 1;
  s.BacklogCursor = PageStart(s, shown);

  const int page = draw.MakeOffscreen(800, 600, true);
  const int capture = draw.MakeOffscreen(800, 600, false);
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, capture);
  const int backdrop = draw.MakeOffscreen(800, 600, true);
  draw.SelectTarget(backdrop);
  draw.SetBright(100, 100, 100);
  draw.DrawImage(0, 0, capture, false);
  draw.SetBright(255, 255, 255);
  draw.Blur(backdrop, 16, 1400);
  draw.DrawImage(0, 0, s.HistoryBackImage, true);

  RenderPage(engine, page, backdrop);
  // The page buttons; the right button leaves, the wheel turns pages.
  std::optional<ShownHotSpots> spots;
  spots.emplace(engine, std::initializer_list<HotSpot>{{236, 570, 254, 593}, {270, 568, 365, 588}, {385, 560, 441, 591},
                                                       {462, 572, 483, 595}, {532, 568, 620, 595}},
                -1, true);
  const int newest = s.HistoryCount - 1;
  for (;;) {
    do {
      Pump(engine);
      draw.Present();
    } while (!engine.backend.input().active);
    bool changed = false, closing = false;
    const int wheel = PollWheel(engine);
    if (wheel > 0 || KeyHeld(engine, dik::kRight)) {
      shown = std::max(shown - 1, 1);
      changed = true;
    } else if (wheel < 0 || KeyHeld(engine, dik::kLeft)) {
      shown += 1;
      if (shown > newest) {
        closing = true;
      } else {
        changed = true;
      }
    }
    Pump(engine);
    if (engine.backend.input().buttons & 1) {
      for (const PageButton& button : kPageButtons) {
        if (PointerInRect(engine, button.x1, button.y1, button.x2, button.y2) != 1) continue;
        if (button.step == 0) {
          closing = true;
        } else {
          shown = button.step > 0 ? std::min(shown + button.step, newest) : std::max(shown + button.step, 1);
          changed = true;
        }
        break;
      }
    }
    if (RightButtonAlone(engine) || KeyHeld(engine, dik::kUp) || KeyHeld(engine, dik::kDown) ||
        KeyHeld(engine, dik::kEscape)) {
      closing = true;
    }
    if (closing) break;
    if (changed) {
      s.BacklogCursor = PageStart(s, shown);
      Pump(engine);
      RenderPage(engine, page, backdrop);
    }
  }

  // Closing: back to the screen as it was.
  spots.reset();
  FadeIn(engine, capture, 5);  // 40 steps
  PollWheel(engine);
  for (int image : {backdrop, capture, page}) draw.DeleteImage(image);
}

}  // namespace tategaki
