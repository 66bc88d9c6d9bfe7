// The one question the engine asks of what lies beyond the original: at
// every turn of a wait for the reader, may this wait pass now? The reader's
// room (auto mode, skipping read text) answers it; without a room, or with
// the room's modes off, the answer is always no and the waits behave as the
// original's do.
#pragma once

namespace tategaki {

struct Engine;

enum class WaitKind {
  kClickWait,  // the ▲ mark
  kPageWait,   // the △ mark, a page end, a ▲ right after a page break
};

class ReaderHook {
 public:
  virtual ~ReaderHook() = default;
  // Asked once the wait shows its text, and again at every turn of its
  // loop; true ends the wait as the reader's advance would.
  virtual bool MayWaitPass(Engine& engine, WaitKind wait) = 0;
};

}  // namespace tategaki
