#include "engine/text_shown_hook.h"

#include "engine/engine.h"
#include "engine/script_buffer.h"
#include "platform/files/cp932.h"

namespace tategaki {
namespace {

// The cell as UTF-8 through the code page; an empty cell gives "".
std::string CellUtf8(const EngineState& s, int32_t index) { return Cp932ToUtf8(CellString(s, index)); }

int LineOfCell(const EngineState& s, int32_t index) {
  int line = 1;
  for (int32_t i = 1; i < index && i < kScriptCells; ++i) {
    if (CellIs(s, i, 0x0D, 0x0A)) ++line;
  }
  return line;
}

}  // namespace

void NoteAnnotation(Engine& engine) {
  TextShownHook& hook = engine.textShown;
  if (hook.listener == nullptr) return;
  const EngineState& s = engine.s();
  hook.rubyPending.clear();
  // "*" first is an emphasis mark, which has no reading: left out.
  if (Cell(s, s.ScriptCursor)[0] == '*') return;
  for (int i = 0; i < 2; ++i) {
    const auto cell = Cell(s, s.ScriptCursor + i);
    // A "*" in second place draws nothing; a space only pads the pair.
    if (cell[0] == '*' || cell[0] == ' ' || (cell[0] == 0x81 && cell[1] == 0x40)) continue;
    hook.rubyPending += CellUtf8(s, s.ScriptCursor + i);
  }
}

void NoteCharDrawn(Engine& engine) {
  TextShownHook& hook = engine.textShown;
  if (hook.listener == nullptr) return;
  const EngineState& s = engine.s();
  const std::string character = CellUtf8(s, s.ScriptCursor);
  if (!character.empty()) {
    if (hook.firstCell == 0) hook.firstCell = s.ScriptCursor;
    hook.text += character;
    if (!hook.rubyPending.empty() && hook.ruby) hook.text += "《" + hook.rubyPending + "》";
    hook.spoken += hook.rubyPending.empty() ? character : hook.rubyPending;
  }
  hook.rubyPending.clear();
}

void NoteStretchBreaks(Engine& engine) {
  TextShownHook& hook = engine.textShown;
  hook.text.clear();
  hook.spoken.clear();
  hook.rubyPending.clear();
  hook.firstCell = 0;
}

void NoteWaitBegins(Engine& engine) {
  TextShownHook& hook = engine.textShown;
  if (hook.listener == nullptr || hook.text.empty()) return;
  const EngineState& s = engine.s();
  ShownText shown;
  shown.text = std::move(hook.text);
  shown.spoken = std::move(hook.spoken);
  shown.script = Cp932ToUtf8(s.ScriptPath.View());
  shown.line = LineOfCell(s, hook.firstCell);
  // HistoryCount is one past the entry of the page on screen.
  shown.page = s.HistoryCount - 1;
  NoteStretchBreaks(engine);
  hook.shown = true;
  hook.listener->TextShown(shown);
}

ReaderWaitNote::ReaderWaitNote(Engine& engine) : engine_(engine) {}

ReaderWaitNote::~ReaderWaitNote() {
  engine_.backend.ReaderWaitEnds();
  TextShownHook& hook = engine_.textShown;
  if (hook.listener == nullptr || !hook.shown) return;
  hook.shown = false;
  hook.listener->TextPassed();
}

}  // namespace tategaki
