/*
 * Keeps decoded pictures in two lists under one mutex: entries_, a least-recently-used cache held
 * within a byte budget, and ready_, a few copies made ahead that a load takes by move. Decode and
 * Prepare bracket their work with BeginDecode and EndDecode, which let one thread at a time work
 * on given bytes while others with equal bytes wait. Decoding itself runs with the mutex released.
 * Helpers ending in Locked expect the caller to hold it.
 */
#include "platform/draw/picture_cache.h"

#include <algorithm>
#include <cstring>

namespace tategaki {
namespace {

// An empty span may have a null data pointer, which memcmp must not be given even for length 0.
bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}


}  // namespace

PictureCache& PictureCache::Shared() {
  static PictureCache cache(0);
  return cache;
}

size_t PictureCache::Cost(size_t encodedBytes, const DecodedPicture& picture) {
  return encodedBytes + picture.pixels.size() * sizeof(Pixel);
}

bool PictureCache::Contains(std::span<const uint8_t> encoded) {
  const std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return SameBytes(entry.encoded, encoded); });
}

std::optional<DecodedPicture> PictureCache::Find(std::span<const uint8_t> encoded) {
  const std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!SameBytes(it->encoded, encoded)) continue;
    // Splicing relinks the node without copying the picture, and makes the front the most recently
    // used, so eviction can take from the back.
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().picture;
  }
  return std::nullopt;
}

void PictureCache::SetBudget(size_t budgetBytes) {
  const std::lock_guard lock(mutex_);
  budget_ = budgetBytes;
  // kept_ is the summed cost of entries_, so it is 0 once the list is empty and the loop ends
  // before back() could fail.
  while (kept_ > budget_) {
    kept_ -= Cost(entries_.back());
    entries_.pop_back();
  }
}

void PictureCache::Keep(std::span<const uint8_t> encoded, const DecodedPicture& picture) {
  // Weighed before the copy: without a budget (a player's) nothing is
  // copied at all.
  const size_t cost = Cost(encoded.size(), picture);
  {
    const std::lock_guard lock(mutex_);
    if (cost > budget_) return;
  }
  Entry entry{{encoded.begin(), encoded.end()}, picture};
  const std::lock_guard lock(mutex_);
  // The budget may have shrunk while the copy was made unlocked. This check also lets the loop
  // below end by the time the list is empty.
  if (cost > budget_) return;
  for (const Entry& kept : entries_) {
    if (kept.encoded == entry.encoded) return;  // kept meanwhile by another thread
  }
  // With a budget of 100, 90 kept and a cost of 30, dropping an oldest entry of 50 leaves 40, and
  // the new total is 70.
  while (kept_ + cost > budget_) {
    kept_ -= Cost(entries_.back());
    entries_.pop_back();
  }
  kept_ += cost;
  entries_.push_front(std::move(entry));
}

bool PictureCache::InFlightLocked(std::span<const uint8_t> encoded) const {
  return std::any_of(inFlight_.begin(), inFlight_.end(), [&](const auto& other) { return SameBytes(other, encoded); });
}

void PictureCache::BeginDecode(std::span<const uint8_t> encoded) {
  // The same bytes being decoded on another thread: their picture comes
  // sooner than a second decode would finish.
  std::unique_lock lock(mutex_);
  decoded_.wait(lock, [&] { return !InFlightLocked(encoded); });
  // Only the span is stored, so the caller's bytes must stay alive and unchanged until EndDecode.
  inFlight_.push_back(encoded);
}

bool PictureCache::EndDecode(std::span<const uint8_t> encoded, DecodedPicture* picture, uint64_t plan) {
  bool setAside = false;
  {
    const std::lock_guard lock(mutex_);
    // Found by address, so this needs the same span that BeginDecode was given.
    inFlight_.erase(std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [&](const auto& other) { return other.data() == encoded.data(); }));
    // In place before the waiters wake: a load waiting for these bytes
    // takes this copy instead of decoding its own.
    if (picture != nullptr && RoomForLocked(plan)) {
      ready_.push_front({{encoded.begin(), encoded.end()}, std::move(*picture), plan});
      setAside = true;
    }
  }
  decoded_.notify_all();
  return setAside;
}

std::optional<DecodedPicture> PictureCache::Decode(std::span<const uint8_t> encoded, std::string* why) {
  BeginDecode(encoded);
  std::optional<DecodedPicture> picture;
  try {
    // A ready copy goes first because it is moved out, while Find copies. Keep runs before
    // EndDecode, so a woken waiter finds the picture if the budget held it, and otherwise decodes
    // for itself.
    picture = TakeReady(encoded);
    if (!picture) picture = Find(encoded);
    if (!picture) {
      picture = DecodePicture(encoded, why);
      if (picture) Keep(encoded, *picture);
    }
  } catch (...) {
    // Without this the bytes would stay in flight and later callers would wait forever.
    EndDecode(encoded, nullptr, 0);
    throw;
  }
  EndDecode(encoded, nullptr, 0);
  return picture;
}

PictureCache::SetAsideResult PictureCache::SetAside(std::span<const uint8_t> encoded, uint64_t plan) {
  BeginDecode(encoded);
  std::optional<DecodedPicture> picture;
  try {
    // Decoded on this thread, or copied from the cache here: the engine's
    // thread neither copies it nor touches its fresh pages first. A copy
    // set aside is not kept twice.
    picture = Find(encoded);
    if (!picture) picture = DecodePicture(encoded, nullptr);
  } catch (...) {
    EndDecode(encoded, nullptr, plan);
    throw;
  }
  if (!picture) {
    EndDecode(encoded, nullptr, plan);
    return SetAsideResult::kUndecodable;
  }
  return EndDecode(encoded, &*picture, plan) ? SetAsideResult::kSetAside : SetAsideResult::kNoRoom;
}

std::optional<DecodedPicture> PictureCache::TakeReady(std::span<const uint8_t> encoded) {
  const std::lock_guard lock(mutex_);
  for (auto it = ready_.begin(); it != ready_.end(); ++it) {
    if (SameBytes(it->encoded, encoded)) {
      DecodedPicture picture = std::move(it->picture);
      ready_.erase(it);
      return picture;
    }
  }
  return std::nullopt;
}

bool PictureCache::RoomForLocked(uint64_t plan) {
  if (ready_.size() < kMaxReady) return true;
  // Newest first: the last of another plan's copies is its oldest.
  const auto other = std::find_if(ready_.rbegin(), ready_.rend(), [plan](const Entry& entry) { return entry.plan != plan; });
  if (other == ready_.rend()) return false;
  // base() points one element past a reverse iterator's own, hence the next(). With plans [2, 1]
  // and room wanted for 2, the back entry goes; with [2, 2] nothing does.
  ready_.erase(std::next(other).base());
  return true;
}

bool PictureCache::Prepare(std::span<const uint8_t> encoded, size_t copies, uint64_t plan) {
  copies = std::min(copies, kMaxReady);
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      size_t ready = 0;
      for (Entry& entry : ready_) {
        if (!SameBytes(entry.encoded, encoded)) continue;
        entry.plan = plan;  // wanted again: this plan's own now
        ++ready;
      }
      // Recounted each pass, since a Decode may take a copy in between. Room is checked before
      // decoding to spare useless work, and true here may mean fewer copies than asked.
      if (ready >= copies || !RoomForLocked(plan)) return true;
    }
    switch (SetAside(encoded, plan)) {
      case SetAsideResult::kSetAside: break;
      case SetAsideResult::kNoRoom: return true;
      case SetAsideResult::kUndecodable: return false;
    }
  }
}

void PictureCache::DropReady() {
  const std::lock_guard lock(mutex_);
  // A decode still in flight can set its copy aside after this.
  ready_.clear();
}

size_t PictureCache::ReadyCount() {
  const std::lock_guard lock(mutex_);
  return ready_.size();
}

void PictureCache::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
  ready_.clear();
  // Reset together with entries_, whose cost it tracks; the budget stays.
  kept_ = 0;
}

size_t PictureCache::KeptBytes() {
  const std::lock_guard lock(mutex_);
  return kept_;
}

size_t PictureCache::ReadyBytes() {
  std::lock_guard lock(mutex_);
  size_t bytes = 0;
  for (const Entry& entry : ready_) bytes += Cost(entry);
  return bytes;
}

}  // namespace tategaki
