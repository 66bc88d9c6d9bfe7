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
  // Decodes these bytes' picture ahead of its loads, on the caller's
  // thread, and sets `copies` copies aside for the next Decodes of the same
  // bytes to take without a copy of their own. At most kMaxReady wait. The
  // pictures of one plan are set aside in the order the story loads them,
  // so when there is no room the later ones are not made; a copy left by an
  // older plan makes room for a newer plan's. False when the bytes do not
  // decode.
  bool Prepare(std::span<const uint8_t> encoded, size_t copies = 1, uint64_t plan = 0);
  static constexpr size_t kMaxReady = 2;
  size_t ReadyCount();
  // Drops the copies set aside, when the work ahead that made them ends.
  void DropReady();

  // Drops the longest unused pictures until the rest fit.
  void SetBudget(size_t budgetBytes);
  void Clear();
  size_t KeptBytes();
  // The pixels of the copies set aside for loads ahead.
  size_t ReadyBytes();

 private:
  struct Entry {
    std::vector<uint8_t> encoded;
    DecodedPicture picture;
    uint64_t plan = 0;  // the plan a copy set aside was made for
  };
  static size_t Cost(size_t encodedBytes, const DecodedPicture& picture);
  static size_t Cost(const Entry& entry) { return Cost(entry.encoded.size(), entry.picture); }
  bool InFlightLocked(std::span<const uint8_t> encoded) const;
  std::optional<DecodedPicture> TakeReady(std::span<const uint8_t> encoded);
  enum class SetAsideResult { kSetAside, kNoRoom, kUndecodable };
  // Decodes one copy to set aside for `plan`.
  SetAsideResult SetAside(std::span<const uint8_t> encoded, uint64_t plan);
  // A decode of `encoded` begins, once no other thread is decoding the
  // same bytes; and ends, setting `picture` aside for `plan` first when
  // given and there is room (true then), before the waiters wake.
  void BeginDecode(std::span<const uint8_t> encoded);
  bool EndDecode(std::span<const uint8_t> encoded, DecodedPicture* picture, uint64_t plan);
  // Makes room for one more copy set aside for `plan`; false when every
  // copy waiting is that plan's own.
  bool RoomForLocked(uint64_t plan);

  std::mutex mutex_;
  size_t budget_;
  size_t kept_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::list<Entry> ready_;    // set aside by Prepare, newest first
  std::vector<std::span<const uint8_t>> inFlight_;  // being decoded, by the callers' bytes
  std::condition_variable decoded_;
};

}  // namespace tategaki
