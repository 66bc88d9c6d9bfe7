// Decoded pictures kept for the whole process, found again by their file's
// bytes: a picture loaded again (the interface pictures at every start, a
// background the story returns to) is copied out instead of decoded again.
// Safe to use from any thread.
#pragma once

#include <condition_variable>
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
  // The one cache of the process. It keeps nothing until given a budget:
  // a player's next pictures are prepared ahead anyway, and a program that
  // starts the engine again and again (the fuzzers) gives it one.
  static PictureCache& Shared();

  explicit PictureCache(size_t budgetBytes) : budget_(budgetBytes) {}

  // True when the picture of exactly these bytes is kept; no copy is made.
  bool Contains(std::span<const uint8_t> encoded);
  // A copy of the picture decoded from exactly these bytes, if kept.
  std::optional<DecodedPicture> Find(std::span<const uint8_t> encoded);
  // Keeps a copy; the longest unused pictures go when the decoded pixels
  // would pass the budget. A picture larger than the budget is not kept.
  void Keep(std::span<const uint8_t> encoded, const DecodedPicture& picture);
  // The picture from the cache, else decoded and kept. When another thread
  // is decoding the same bytes, waits for its picture instead. A copy set
  // aside by Prepare is handed over as it is.
  std::optional<DecodedPicture> Decode(std::span<const uint8_t> encoded, std::string* why = nullptr);
  // Decodes and keeps these bytes' picture ahead of its loads, on the
  // caller's thread, and sets `copies` copies aside for the next Decodes of
  // the same bytes to take without a copy of their own. At most kMaxReady
  // wait; the oldest goes first.
  void Prepare(std::span<const uint8_t> encoded, size_t copies = 1);
  static constexpr size_t kMaxReady = 2;
  size_t ReadyCount();
  // Drops the copies set aside, when the work ahead that made them ends.
  void DropReady();

  // Drops the longest unused pictures until the rest fit.
  void SetBudget(size_t budgetBytes);
  void Clear();
  size_t KeptBytes();

 private:
  struct Entry {
    std::vector<uint8_t> encoded;
    DecodedPicture picture;
  };
  static size_t Cost(const Entry& entry);
  bool InFlightLocked(std::span<const uint8_t> encoded) const;
  std::optional<DecodedPicture> TakeReady(std::span<const uint8_t> encoded);
  // For a load: takes a copy set aside, and keeps what it decodes. Else
  // (to set a copy aside) neither.
  std::optional<DecodedPicture> DecodeOrCopy(std::span<const uint8_t> encoded, std::string* why, bool forLoad);

  std::mutex mutex_;
  size_t budget_;
  size_t kept_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::list<Entry> ready_;    // set aside by Prepare, newest first
  std::vector<std::span<const uint8_t>> inFlight_;  // being decoded, by the callers' bytes
  std::condition_variable decoded_;
};

}  // namespace tategaki
