// Where the engine tells the "text shown" listeners what the reader is
// reading. Not part of the original engine: DrawChar, BuildAnnotation, the
// text loop and the two waits each make one call here, and with no
// listener every call returns at once, so nothing the engine draws, plays
// or writes changes.
#pragma once

#include <string>

#include "platform/text_shown/text_shown.h"

namespace tategaki {

struct Engine;

// The stretch of text drawn since the last wait, page start or scene jump.
struct TextShownHook {
  TextShownListener* listener = nullptr;
  bool ruby = true;        // annotations as 漢《かん》; false leaves them out
  std::string text;        // UTF-8 of the characters drawn so far
  std::string spoken;      // the same with annotated characters read by their annotation
  std::string rubyPending;  // the annotation for the next character drawn
  int firstCell = 0;       // the stretch's first drawn cell, 0 while empty
  bool shown = false;      // a message went out and the reader has not moved on
};

// BuildAnnotation is rendering the two cells at ScriptCursor.
void NoteAnnotation(Engine& engine);
// DrawChar has drawn the cell at ScriptCursor.
void NoteCharDrawn(Engine& engine);
// A page starts (after a page end, a scene jump, a resume or a return to
// the title): what was drawn and not waited on is dropped.
void NoteStretchBreaks(Engine& engine);

// A wait that holds the reader begins: the stretch goes out.
void NoteWaitBegins(Engine& engine);

// Held for the length of a wait: when it ends, the listeners hear that the
// reader moved on from the text that went out at its start.
class ReaderWaitNote {
 public:
  explicit ReaderWaitNote(Engine& engine);
  ~ReaderWaitNote();
  ReaderWaitNote(const ReaderWaitNote&) = delete;
  ReaderWaitNote& operator=(const ReaderWaitNote&) = delete;

 private:
  Engine& engine_;
};

}  // namespace tategaki
