#include "platform/draw/picture_cache.h"

#include <algorithm>
#include <cstring>

namespace tategaki {
namespace {

// Enough for the interface pictures and a handful of full-screen pictures.
constexpr size_t kSharedBudget = 16u << 20;

}  // namespace

PictureCache& PictureCache::Shared() {
  static PictureCache cache(kSharedBudget);
  return cache;
}

size_t PictureCache::Cost(const Entry& entry) {
  return entry.encoded.size() + entry.picture.pixels.size() * sizeof(Pixel);
}

std::optional<DecodedPicture> PictureCache::Find(std::span<const uint8_t> encoded) {
  const std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->encoded.size() != encoded.size() ||
        (!encoded.empty() && std::memcmp(it->encoded.data(), encoded.data(), encoded.size()) != 0)) {
      continue;
    }
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().picture;
  }
  return std::nullopt;
}

void PictureCache::Keep(std::span<const uint8_t> encoded, const DecodedPicture& picture) {
  Entry entry{{encoded.begin(), encoded.end()}, picture};
  const size_t cost = Cost(entry);
  const std::lock_guard lock(mutex_);
  if (cost > budget_) return;
  for (const Entry& kept : entries_) {
    if (kept.encoded == entry.encoded) return;  // kept meanwhile by another thread
  }
  while (kept_ + cost > budget_) {
    kept_ -= Cost(entries_.back());
    entries_.pop_back();
  }
  kept_ += cost;
  entries_.push_front(std::move(entry));
}

std::optional<DecodedPicture> PictureCache::Decode(std::span<const uint8_t> encoded, std::string* why) {
  if (auto found = Find(encoded)) return found;
  auto picture = DecodePicture(encoded, why);
  if (picture) Keep(encoded, *picture);
  return picture;
}

void PictureCache::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
  kept_ = 0;
}

size_t PictureCache::KeptBytes() {
  const std::lock_guard lock(mutex_);
  return kept_;
}

}  // namespace tategaki
