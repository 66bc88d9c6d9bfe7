#include "platform/kit/look_ahead.h"

#include <algorithm>
#include <new>

#include "platform/draw/picture_cache.h"
#include "platform/files/threads_available.h"

namespace tategaki {
namespace {

constexpr size_t kWorkerFonts = 8;
// Larger files are left to their loads, which stream sounds as they play:
// work ahead must not hold a whole long track in memory at once.
constexpr uint64_t kLargestFileAhead = 16u << 20;

bool SameFont(const Font& font, const GlyphWork& work) {
  return font.Face().file == work.face.file && font.Face().index == work.face.index && font.Spec() == work.spec;
}

}  // namespace

LookAhead::LookAhead(FileReader& files, SoundSystem& sound) : files_(files), sound_(sound) {
  if (kThreadsAvailable) thread_ = std::thread([this] { Work(); });
}

LookAhead::~LookAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    ++generation_;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  // Pictures set aside for a story that has ended would outlive it.
  PictureCache::Shared().DropReady();
}

void LookAhead::SetEnabled(bool on) {
  enabled_ = on;
  if (!on) Plan({});
}

void LookAhead::Plan(LookAheadPlan plan) {
  if (!enabled_ && !(plan.loads.empty() && plan.glyphs.empty())) return;
  std::vector<std::string> sounds;
  for (const LookAheadLoad& load : plan.loads) {
    if (load.kind == LookAheadLoad::Kind::kSound) sounds.push_back(load.path);
  }
  sound_.KeepPreparedOnly(sounds);
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(plan);
    ++generation_;
  }
  wake_.notify_one();
}

void LookAhead::WaitUntilIdle() {
  if (!thread_.joinable()) {
    // No second thread: the plan is carried out here and now, in the time
    // the reader takes to read.
    std::optional<LookAheadPlan> plan;
    uint64_t generation;
    {
      std::lock_guard lock(mutex_);
      plan = std::move(pending_);
      pending_.reset();
      generation = generation_;
    }
    if (plan) Carry(*plan, generation);
    return;
  }
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !pending_ && !working_; });
}

bool LookAhead::StillCurrent(uint64_t generation) {
  std::lock_guard lock(mutex_);
  return generation_ == generation;
}

void LookAhead::Work() {
  for (;;) {
    LookAheadPlan plan;
    uint64_t generation;
    {
      std::unique_lock lock(mutex_);
      working_ = false;
      idle_.notify_all();
      wake_.wait(lock, [this] { return stopping_ || pending_; });
      if (stopping_) return;
      plan = std::move(*pending_);
      pending_.reset();
      generation = generation_;
      working_ = true;
    }
    Carry(plan, generation);
  }
}

void LookAhead::Carry(const LookAheadPlan& plan, uint64_t generation) {
  // The loads first, as the story reaches their commands; the glyphs a
  // character at a time after them.
  // Work that fails for want of memory is left for the engine to do, or
  // to report, itself.
  try {
    for (size_t i = 0; i < plan.loads.size(); ++i) {
      if (!StillCurrent(generation)) return;
      DoLoad(plan, i, generation);
    }
    for (const GlyphWork& work : plan.glyphs) {
      if (!StillCurrent(generation)) return;
      RasteriseGlyphs(work, generation);
    }
  } catch (const std::bad_alloc&) {
  }
}

void LookAhead::DoLoad(const LookAheadPlan& plan, size_t index, uint64_t generation) {
  const LookAheadLoad& load = plan.loads[index];
  const auto same = [&load](const LookAheadLoad& other) { return other.kind == load.kind && other.path == load.path; };
  // A file loaded twice is read once; a picture is set aside as often as
  // it is loaded.
  if (std::any_of(plan.loads.begin(), plan.loads.begin() + static_cast<ptrdiff_t>(index), same)) return;
  const bool sound = load.kind == LookAheadLoad::Kind::kSound;
  const auto kind = sound ? DecodeFailures::Kind::kSound : DecodeFailures::Kind::kPicture;
  // What did not decode once is not read or decoded again, plan after plan.
  if (files_.Failures().Failed(kind, load.path)) return;
  auto bytes = files_.PeekWholeFile(load.path, kLargestFileAhead);
  if (!bytes) return;
  if (sound) {
    sound_.Prepare(load.path, std::move(*bytes));
  } else {
    const auto copies = static_cast<size_t>(std::count_if(plan.loads.begin(), plan.loads.end(), same));
    if (!PictureCache::Shared().Prepare(*bytes, copies, generation)) files_.Failures().NoteAhead(kind, load.path);
  }
}

void LookAhead::RasteriseGlyphs(const GlyphWork& work, uint64_t generation) {
  if (!library_) library_ = std::make_unique<FontLibrary>();
  auto found = std::find_if(fonts_.begin(), fonts_.end(), [&work](const auto& font) { return SameFont(*font, work); });
  if (found == fonts_.end()) {
    auto font = Font::Open(*library_, work.face, work.spec);
    if (!font) return;
    if (fonts_.size() >= kWorkerFonts) fonts_.erase(fonts_.begin());
    fonts_.push_back(std::move(font));
    found = fonts_.end() - 1;
  }
  Font& font = **found;
  for (size_t i = 0; i < work.codes.size(); ++i) {
    // A new plan is looked for now and then, not at every glyph.
    if (i % 16 == 15 && !StillCurrent(generation)) return;
    Font::GlyphResult result;
    auto glyph = font.Rasterise(work.codes[i], result);
    if (result == Font::GlyphResult::kFailed) continue;
    PaintGlyph(*glyph, work.colour, work.edgeColour, work.spec.premultiplied);
    work.offers->Offer(work.codes[i], std::move(glyph));
  }
}

size_t LookAhead::GlyphCacheBytes() {
  std::lock_guard lock(mutex_);
  size_t bytes = 0;
  for (const auto& font : fonts_) bytes += font->CachedBytes();
  return bytes;
}

}  // namespace tategaki
