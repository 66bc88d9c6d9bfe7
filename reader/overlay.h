// What the runtime draws over the frame on display, never into the
// engine's back buffer: the quiet mark of a mode that is on ("AUTO",
// "SKIP") in the bottom left corner, and the key help while F1 is held. A
// capture the engine makes (a save's thumbnail, an effect's snapshot) and
// a screenshot therefore never hold either.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/draw/pixel.h"

namespace tategaki {

// The mark's rectangle, 8 pixels from the bottom left corner.
struct MarkBox {
  int x = 0, y = 0, width = 0, height = 0;
};
MarkBox ModeMarkBox(std::string_view word);

// Draws `word` (capital letters) as the mode mark into `frame` (800x600).
void DrawModeMark(Surface frame, std::string_view word);

// The key help, in Japanese and English, laid out once and then drawn over
// a dimmed frame. Without a Japanese face it shows nothing.
class KeyHelp {
 public:
  KeyHelp();
  ~KeyHelp();
  void Draw(Surface frame);
  bool HasText() const { return !ink_.empty(); }

 private:
  // The help's text as coverage over the whole 800x600 frame.
  std::vector<uint8_t> ink_;
};

}  // namespace tategaki
