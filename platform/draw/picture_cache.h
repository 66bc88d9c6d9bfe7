// Decoded pictures kept for the whole process, found again by their file's
// bytes: a picture loaded again (the interface pictures at every start, a
// background the story returns to) is copied out instead of decoded again.
// Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/draw/picture_decode.h"

namespace tategaki {

class PictureCache {
 public:
  // The one cache of the process.
  static PictureCache& Shared();

  explicit PictureCache(size_t budgetBytes) : budget_(budgetBytes) {}

  // A copy of the picture decoded from exactly these bytes, if kept.
  std::optional<DecodedPicture> Find(std::span<const uint8_t> encoded);
  // Keeps a copy; the longest unused pictures go when the decoded pixels
  // would pass the budget. A picture larger than the budget is not kept.
  void Keep(std::span<const uint8_t> encoded, const DecodedPicture& picture);
  // The picture from the cache, else decoded and kept.
  std::optional<DecodedPicture> Decode(std::span<const uint8_t> encoded, std::string* why = nullptr);

  void Clear();
  size_t KeptBytes();

 private:
  struct Entry {
    std::vector<uint8_t> encoded;
    DecodedPicture picture;
  };
  static size_t Cost(const Entry& entry);

  std::mutex mutex_;
  size_t budget_;
  size_t kept_ = 0;
  std::list<Entry> entries_;  // most recently used first
};

}  // namespace tategaki
