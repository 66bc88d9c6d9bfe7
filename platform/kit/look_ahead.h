// Work done ahead, on a second thread, for what the story shows next (where
// there is none, the browser page, in the reader's time at a wait):
// pictures decoded into the picture cache, sounds opened and the start of
// them decoded, glyphs rasterised for the fonts that will draw them. It only
// fills caches that the engine's own calls look in first, so what the
// engine draws and plays is the same with it or without it, whenever the
// work happens to finish.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_reader.h"
#include "platform/sound/sound_system.h"
#include "platform/text/font.h"

namespace tategaki {

// Glyphs for one font, rasterised by the worker's own font of the same face
// and spec, painted in the colours they will be drawn in, and left in the
// font's offers.
struct GlyphWork {
  FaceChoice face;
  FontSpec spec;
  std::shared_ptr<GlyphOffers> offers;
  std::vector<uint16_t> codes;
  uint32_t colour = 0xFFFFFF, edgeColour = 0;
};

// A file the story will load, by the engine's path.
struct LookAheadLoad {
  enum class Kind { kPicture, kSound } kind;
  std::string path;
};

// What is coming: the loads in the order the story makes them (a picture
// loaded twice is named twice), then the glyphs of its text.
struct LookAheadPlan {
  std::vector<LookAheadLoad> loads;
  std::vector<GlyphWork> glyphs;
};

class LookAhead {
 public:
  LookAhead(FileReader& files, SoundSystem& sound);
  ~LookAhead();
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  // Off, plans are ignored and the engine does all its work itself.
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  // Replaces the plan being worked on: work the old plan had left is not
  // done, and prepared sounds the new one does not load are dropped.
  void Plan(LookAheadPlan plan);
  // Waits until the latest plan is done: for tests, measurements and the
  // reader's time at a wait. Without a second thread, does it.
  void WaitUntilIdle();
  // The glyphs its own fonts keep (call when idle).
  size_t GlyphCacheBytes();

 private:
  void Work();
  // Does what `plan` asks, as long as it is the latest.
  void Carry(const LookAheadPlan& plan, uint64_t generation);
  // False when a newer plan has come and this one should be left.
  bool StillCurrent(uint64_t generation);
  void DoLoad(const LookAheadPlan& plan, size_t index, uint64_t generation);
  void RasteriseGlyphs(const GlyphWork& work, uint64_t generation);

  FileReader& files_;
  SoundSystem& sound_;
  bool enabled_ = true;

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<LookAheadPlan> pending_;
  uint64_t generation_ = 0;
  bool working_ = false;
  bool stopping_ = false;

  // The worker's own: FreeType is not shared between threads.
  std::unique_ptr<FontLibrary> library_;
  std::vector<std::unique_ptr<Font>> fonts_;

  std::thread thread_;  // last: started once everything above is made
};

}  // namespace tategaki
