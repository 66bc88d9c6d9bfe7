// What the runtime draws over the frame on display, never into the
// engine's back buffer: the quiet mark of a mode that is on ("AUTO",
// "SKIP") in the bottom left corner, the key help while F1 is held, and a
// frame around the hot spot a game controller's focus is on. A
// capture the engine makes (a save's thumbnail, an effect's snapshot) and
// a screenshot therefore never hold either.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/backend/input_state.h"
#include "platform/draw/pixel.h"

namespace tategaki {

// The mark's rectangle, 8 pixels from the bottom left corner.
struct MarkBox {
  int x = 0, y = 0, width = 0, height = 0;
};
MarkBox ModeMarkBox(std::string_view word);

// Draws `word` (capital letters) as the mode mark into `frame` (800x600).
void DrawModeMark(Surface frame, std::string_view word);

// Draws the focus mark around `spot` (800x600 coordinates, edges
// included): a light frame with a dark edge on each side, 2 pixels outside
// the spot, so that it shows on any picture.
void DrawFocusMark(Surface frame, const HotSpot& spot);

// The key help, in Japanese and English, laid out once and then drawn over
// a dimmed frame. Without a Japanese face it shows nothing.
class KeyHelp {
 public:
  KeyHelp();
  ~KeyHelp();
  void Draw(Surface frame);
  bool HasText() const { return !ink_.empty(); }

 private:
  // The help's text as coverage over the whole 800x600 frame, and the
  // plate it stands on (empty when there is no text).
  std::vector<uint8_t> ink_;
  HotSpot plate_{0, 0, -1, -1};
};

}  // namespace tategaki
