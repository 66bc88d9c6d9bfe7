// The kit's handles: positive 32-bit integers that name an image, a font, a
// sound or an open file. The kind sits in the top bits, so one delete can
// free a handle of any kind; a generation count makes a closed handle stay
// invalid after its slot is reused. 0 and -1 are never valid handles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tategaki {

enum class HandleKind : int { kImage = 1, kFont = 2, kSound = 3, kFile = 4 };

inline constexpr int kHandleSlotBits = 15;         // 32768 slots per kind
inline constexpr int kHandleGenerationBits = 12;   // then 4095 reuses, wrapping
inline constexpr int kHandleKindShift = kHandleSlotBits + kHandleGenerationBits;

// The kind a handle names, or 0 for a value no kind hands out.
constexpr int HandleKindOf(int handle) { return handle > 0 ? handle >> kHandleKindShift : 0; }

template <typename T>
class HandlePool {
 public:
  HandlePool(HandleKind kind, int capacity) : kind_(kind), capacity_(capacity) {}

  // A new handle owning `object`, or -1 when every slot is taken.
  int Add(std::unique_ptr<T> object) {
    int slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else if (static_cast<int>(objects_.size()) < capacity_) {
      slot = static_cast<int>(objects_.size());
      objects_.emplace_back();
      generations_.push_back(0);
    } else {
      return -1;
    }
    uint32_t& generation = generations_[slot];
    generation = generation >= (1u << kHandleGenerationBits) - 1 ? 1 : generation + 1;
    objects_[slot] = std::move(object);
    ++count_;
    return static_cast<int>(kind_) << kHandleKindShift |
           static_cast<int>(generation) << kHandleSlotBits | slot;
  }

  T* Get(int handle) const {
    if (HandleKindOf(handle) != static_cast<int>(kind_)) return nullptr;
    const int slot = handle & ((1 << kHandleSlotBits) - 1);
    const uint32_t generation =
        static_cast<uint32_t>(handle >> kHandleSlotBits) & ((1u << kHandleGenerationBits) - 1);
    if (slot >= static_cast<int>(objects_.size()) || generations_[slot] != generation) {
      return nullptr;
    }
    return objects_[slot].get();
  }

  // Frees the handle's object; false when the handle is not open.
  bool Remove(int handle) {
    if (Get(handle) == nullptr) return false;
    const int slot = handle & ((1 << kHandleSlotBits) - 1);
    objects_[slot].reset();
    free_.push_back(slot);
    --count_;
    return true;
  }

  bool Full() const { return free_.empty() && static_cast<int>(objects_.size()) >= capacity_; }
  int Count() const { return count_; }

  // Every live object, for shutdown or bulk work.
  template <typename F>
  void ForEach(F&& visit) const {
    for (const auto& object : objects_) {
      if (object) visit(*object);
    }
  }

 private:
  HandleKind kind_;
  int capacity_;
  std::vector<std::unique_ptr<T>> objects_;
  std::vector<uint32_t> generations_;
  std::vector<int> free_;
  int count_ = 0;
};

}  // namespace tategaki
