/*
 * Runs the script as a state machine that lays out characters, carries out commands and waits for
 * the reader. ScriptCursor says which cell comes next, and PenX and PenY say where it goes; both
 * live in the engine state, which the commands and drawing routines share. Control runs from page
 * to column to row to cell, and a full page leads through a wait back to the page top. A load or a
 * restart is only flagged by other code and is carried out here.
 */
#include "engine/text_flow.h"

#include "engine/draw_char.h"
#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "engine/waits.h"

namespace tategaki {
namespace {

// Sixteen columns, from 740 down to 80 in steps of 44.
constexpr int kFirstColumnX = 740, kLastColumnX = 80, kColumnStep = 44;
// Twenty rows, from 30 to 562 in steps of 28: nineteen for text and the last for closing marks.
// The limits must stay on this grid, because the '{' case tests PenY for equality with the bottom
// row.
constexpr int kFirstRowY = 30, kBottomRowY = 562, kRowStep = 28;

bool Is(const std::array<uint8_t, 3>& c, uint8_t b0, uint8_t b1) { return c[0] == b0 && c[1] == b1; }

}  // namespace

void TextFlowLoop(Engine& engine) {
  EngineState& s = engine.s();
  // The steps of the loop, as states; each names where the next goes.
  enum class Step { kPageTop, kPageStart, kColumnStart, kRowStart, kCell, kNextRow, kNextColumn, kPageEnd };
  Step step = Step::kPageStart;
  for (;;) {
    switch (step) {
      case Step::kPageTop:
        engine.backend.PumpMessages();
        step = Step::kPageStart;
        break;

      case Step::kPageStart:
        // The other states only jump here when a load is pending. The request is cleared once it
        // has been carried out; left set, kCell would send the loop back here for good.
        if (s.PendingLoadSlot >= 1 && s.PendingLoadSlot <= 3) {
          ResumeFromSlot(engine, s.PendingLoadSlot);
          s.PendingLoadSlot = 0;
        }
        s.SpeedCounter = 0;
        s.PenX = kFirstColumnX;
        NoteStretchBreaks(engine);
        LookAheadFrom(engine, s.ScriptCursor);
        step = Step::kColumnStart;
        break;

      case Step::kColumnStart:
        s.PenY = kFirstRowY;
        step = Step::kRowStart;
        break;

      case Step::kRowStart:
        if (CloseRequested(engine)) EndProgram(engine, 0);
        if (engine.backend.PumpMessages() == -1) EndProgram(engine, 0);
        step = Step::kCell;
        break;

      case Step::kCell: {
        const auto c = Cell(s, s.ScriptCursor);
        // Requests come before the cell itself, since a command or a wait may have raised one on
        // the previous turn and the cell at the cursor then no longer matters.
        if (s.PendingLoadSlot >= 1 && s.PendingLoadSlot <= 3) {
          step = Step::kPageStart;
        } else if (CloseRequested(engine)) {
          EndProgram(engine, 0);
        } else if (s.RestartFlag == 1) {
          s.RestartFlag = 0;
          s.ScriptCursor = 1;
          step = Step::kPageStart;
        } else if (Is(c, 0x81, 0xA1)) {
          // ■ is never consumed: this page and every later one stay empty.
          step = Step::kNextRow;
        } else if (c[0] == '[') {
          ExecuteCommand(engine);
          // A command takes 14 cells, its '[' included. The step stays kCell, so the pen does not
          // move and the next cell is read for the same place.
          s.ScriptCursor += 14;
          LookAheadFrom(engine, s.ScriptCursor);
        } else if (Is(c, 0x81, 0xA2) || Is(c, 0x81, 0xA3)) {
          // What follows the mark is prepared while the reader reads.
          LookAheadFrom(engine, s.ScriptCursor + 1);
          if (Is(c, 0x81, 0xA2)) {
            PageWait(engine);  // △
          } else {
            ClickWait(engine);  // ▲
          }
          // A load asked for during the wait leaves the cursor on the mark, and kPageStart then
          // resumes from the slot.
          if (s.PendingLoadSlot >= 1 && s.PendingLoadSlot <= 3) {
            step = Step::kPageStart;
          } else {
            s.ScriptCursor += 1;
          }
        } else if (Is(c, 0x0D, 0x0A)) {
          s.ScriptCursor += 1;
          step = Step::kNextColumn;
        } else if (Is(c, 0x81, 0x9C)) {
          s.ScriptCursor += 1;  // ● shows nothing
        } else if (Is(c, 0x81, 0x9A)) {
          WaitMs(engine, 500);  // ★
          s.ScriptCursor += 1;
        } else if (c[0] == '{') {
          if (s.PenY == kBottomRowY) {
            step = Step::kNextColumn;  // the markup moves with its character
          } else {
            // The cursor goes past '{' first, because BuildAnnotation works on the two cells at
            // ScriptCursor. With '{' at cell 10, the annotation is at 11 and 12, and the annotated
            // character is at 14.
            s.ScriptCursor += 1;
            BuildAnnotation(engine);
            s.ScriptCursor += 3;
            s.AnnotationPending = 1;
          }
        } else if (s.PenY < kBottomRowY) {
          DrawChar(engine, s.PenX, s.PenY);
          s.ScriptCursor += 1;
          step = Step::kNextRow;
        } else {
          // The bottom row holds only the closing marks.
          if (IsHangingMark(c)) {
            DrawChar(engine, s.PenX, kBottomRowY);
            s.ScriptCursor += 1;
          }
          step = Step::kNextRow;
        }
        break;
      }

      case Step::kNextRow:
        s.PenY += kRowStep;
        step = s.PenY <= kBottomRowY ? Step::kRowStart : Step::kNextColumn;
        break;

      case Step::kNextColumn:
        s.PenX -= kColumnStep;
        step = s.PenX >= kLastColumnX ? Step::kColumnStart : Step::kPageEnd;
        break;

      case Step::kPageEnd: {
        LookAheadFrom(engine, s.ScriptCursor);
        PageWait(engine);
        // Commands right after the break run over the full page; one line
        // end is swallowed.
        bool restarted = false;
        for (bool scanning = true; scanning;) {
          const auto c = Cell(s, s.ScriptCursor);
          if (c[0] == '[') {
            ExecuteCommand(engine);
            s.ScriptCursor += 14;
            // The restart replaces the step of 14 just made, so the script goes on from cell 1.
            if (s.RestartFlag == 1) {
              s.RestartFlag = 0;
              s.ScriptCursor = 1;
              restarted = true;
              scanning = false;
            }
          } else if (Is(c, 0x81, 0xA3)) {
            PageWait(engine);  // ▲ here waits like a page end
            s.ScriptCursor += 1;
          } else if (Is(c, 0x81, 0x9C)) {
            s.ScriptCursor += 1;
          } else if (Is(c, 0x81, 0x9A)) {
            WaitMs(engine, 500);
            s.ScriptCursor += 1;
          } else if (Is(c, 0x0D, 0x0A)) {
            s.ScriptCursor += 1;
            // Only one line end is taken, as the page break has already ended the line. A second
            // one is left for the new page, where it leaves the first column empty.
            scanning = false;
          } else {
            scanning = false;
          }
        }
        if (restarted) {
          step = Step::kPageStart;  // the command prepared the screen
          break;
        }
        FadeInStage(engine);
        // The finished page is wiped from the text layer before the next one is drawn on it.
        SelectAndClear(engine, s.TextLayer);
        step = Step::kPageTop;
        break;
      }
    }
  }
}

}  // namespace tategaki
