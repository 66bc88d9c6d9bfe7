#include "platform/files/archive_key_recovery.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <unordered_set>
#include <vector>

#include "platform/files/archive_format.h"

namespace tategaki {
namespace {

// How much of the head block is counted for the byte statistics, how many
// candidates each key byte keeps, and how many keys are tried at most.
constexpr uint64_t kStatisticsBytes = 1 << 20;
constexpr size_t kCandidatesPerByte = 6;
constexpr int kMaxTries = 4000;  // archives seen need under 20
// The bytes the checks may unscramble and read, in all: a true key costs
// about two head blocks, and deciding its bytes three dozen checks more.
constexpr uint64_t kWorkPerFileByte = 128;
constexpr uint64_t kWorkAtLeast = 64u << 20;

uint64_t Le(const uint8_t* p, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

bool FitsIn(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Checks keys against one archive, reading each part of it only once.
class StructureCheck {
 public:
  explicit StructureCheck(ByteSource& source)
      : source_(source), fileSize_(source.Size()), workLeft_(kWorkPerFileByte * fileSize_ + kWorkAtLeast) {
    header_.resize(static_cast<size_t>(std::min<uint64_t>(fileSize_, 48)));
    if (!source_.ReadAt(0, header_)) header_.clear();
  }

  uint64_t FileSize() const { return fileSize_; }
  // False once the checks have cost as much as the file's size allows: a
  // crafted archive must not hold the engine for minutes.
  bool WorkLeft() const { return workLeft_ > 0; }
  uint64_t WorkDone() const { return workDone_; }
  const std::vector<uint8_t>& RawHeader() const { return header_; }

  // The raw (still scrambled) bytes at [offset, offset + length), cached
  // for the last range asked for.
  const std::vector<uint8_t>* Raw(uint64_t offset, uint64_t length) {
    if (offset == rawOffset_ && length == raw_.size() && rawValid_) return &raw_;
    if (!FitsIn(offset, length, fileSize_)) return nullptr;
    raw_.assign(static_cast<size_t>(length), 0);
    rawOffset_ = offset;
    rawValid_ = source_.ReadAt(offset, raw_);
    return rawValid_ ? &raw_ : nullptr;
  }

  bool Holds(const ArchiveKey& key) {
    if (header_.size() < 24) return false;
    uint8_t first[4];
    std::memcpy(first, header_.data(), 4);
    Scramble(first, key, 0);
    if (Le(first, 2) != kArchiveMagic || !IsKnownArchiveVersion(static_cast<uint16_t>(Le(first + 2, 2)))) return false;
    const ArchiveLayout layout = LayoutForVersion(static_cast<uint16_t>(Le(first + 2, 2)));
    if (header_.size() < layout.headerSize) return false;
    std::array<uint8_t, 48> h{};  // the largest header
    std::copy_n(header_.begin(), layout.headerSize, h.begin());
    Scramble(std::span(h.data(), layout.headerSize), key, 0);
    const uint32_t width = layout.fieldWidth;
    const uint64_t headSize = Le(&h[4], 4);
    const uint64_t dataStart = Le(&h[layout.dataStartAt], width);
    const uint64_t headStart = Le(&h[layout.nameTableStartAt], width);
    const uint64_t fileTable = Le(&h[layout.fileTableStartAt], width);
    const uint64_t directoryTable = Le(&h[layout.directoryTableStartAt], width);
    uint32_t codePage = layout.hasCodePage ? static_cast<uint32_t>(Le(&h[layout.codePageAt], 4)) : 0;
    if (layout.nameRuleFlagAt != 0 && Le(&h[layout.nameRuleFlagAt], 4) != 0) codePage = 0;
    // The head block: a name table, then whole file entries, then whole
    // directory entries, inside the file.
    if (!FitsIn(headStart, headSize, fileSize_) || dataStart > fileSize_) return false;
    if (fileTable < 9 || fileTable >= directoryTable || directoryTable >= headSize) return false;
    const uint64_t fileBytes = directoryTable - fileTable, directoryBytes = headSize - directoryTable;
    if (fileBytes % layout.fileEntrySize != 0 || directoryBytes % layout.directoryEntrySize != 0) return false;
    const std::vector<uint8_t>* raw = Raw(headStart, headSize);
    if (raw == nullptr) return false;
    const uint64_t keyPosition = layout.keyBySize ? 0 : headStart;
    const uint64_t none = layout.NoPackValue();
    // The root's parent field, read straight off the scrambled bytes, turns
    // most wrong keys away before the whole head block is unscrambled.
    uint64_t rootParent = 0;
    for (uint32_t i = 0; i < width; ++i) {
      const uint64_t at = directoryTable + width + i;
      rootParent |= uint64_t{static_cast<uint8_t>((*raw)[at] ^ key[(keyPosition + at) % key.size()])} << (8 * i);
    }
    if (rootParent != none) return false;
    if (!Spend(headSize)) return false;
    namesHeld_.clear();
    head_ = *raw;
    Scramble(head_, key, keyPosition);
    const uint8_t* head = head_.data();
    const DoubleByteRule rule = RuleForCodePage(codePage);

    auto fileEntryIsDirectoryAt = [&](uint64_t entry, uint64_t directoryOffset) {
      const uint8_t* p = head + fileTable + entry;
      return (Le(p + layout.attributesAt, width) & kDirectoryAttribute) != 0 &&
             Le(p + layout.dataAddressAt, width) == directoryOffset;
    };
    for (uint64_t d = 0; d < directoryBytes; d += layout.directoryEntrySize) {
      const uint8_t* p = head + directoryTable + d;
      const uint64_t self = Le(p, width), parent = Le(p + width, width);
      const uint64_t count = Le(p + 2 * width, width), firstEntry = Le(p + 3 * width, width);
      if (self % layout.fileEntrySize != 0 || self >= fileBytes || !fileEntryIsDirectoryAt(self, d)) return false;
      if (d == 0 ? parent != none
                 : (parent % layout.directoryEntrySize != 0 || parent >= directoryBytes || parent == d)) {
        return false;
      }
      if (count > fileBytes / layout.fileEntrySize) return false;
      if (count > 0 && (firstEntry % layout.fileEntrySize != 0 ||
                        !FitsIn(firstEntry, count * layout.fileEntrySize, fileBytes))) {
        return false;
      }
    }
    for (uint64_t e = 0; e < fileBytes; e += layout.fileEntrySize) {
      const uint8_t* p = head + fileTable + e;
      if (!NameHolds(Le(p, width), fileTable, rule)) return false;
      const uint64_t attributes = Le(p + layout.attributesAt, width);
      if (attributes > 0xFFFFFF) return false;  // beyond every Windows attribute bit
      const uint64_t dataAddress = Le(p + layout.dataAddressAt, width);
      const uint64_t dataSize = Le(p + layout.dataSizeAt, width);
      if ((attributes & kDirectoryAttribute) != 0) {
        if (dataAddress % layout.directoryEntrySize != 0 || dataAddress >= directoryBytes) return false;
        continue;
      }
      const uint64_t packed = layout.hasPackedSize ? Le(p + layout.packedSizeAt, width) : none;
      const bool compressed = packed != none;
      if (!FitsIn(dataAddress, compressed ? packed : dataSize, fileSize_ - dataStart)) return false;
      if (compressed && !PackedBlockHolds(key, layout, dataStart + dataAddress, dataSize, packed)) return false;
    }
    return true;
  }

 private:
  // A NameEntry: its search key is the name as spelt, by the name rule,
  // with its length in units, its parity and its zero padding.
  // Each name is checked once however many entries name it, and a spelt
  // name is only looked for within the length its units allow, so that the
  // work stays in proportion to the head block.
  bool NameHolds(uint64_t at, uint64_t nameTableSize, DoubleByteRule rule) {
    if (namesHeld_.contains(at)) return true;
    if (!FitsIn(at, 4, nameTableSize)) return false;
    const uint8_t* p = head_.data() + at;
    const uint64_t units = Le(p, 2), parity = Le(p + 2, 2);
    if (units == 0 || !FitsIn(at + 4, units * 4, nameTableSize)) return false;
    const uint64_t spelt = at + 4 + units * 4;
    const uint64_t longest = std::min(units * 4, nameTableSize - std::min(spelt, nameTableSize));
    if (!Spend(longest)) return false;
    const auto from = head_.begin() + static_cast<ptrdiff_t>(spelt);
    const auto end = std::find(from, from + static_cast<ptrdiff_t>(longest), 0);
    if (end == from + static_cast<ptrdiff_t>(longest)) return false;  // no terminator where one must be
    const std::string_view name(reinterpret_cast<const char*>(head_.data() + spelt),
                                static_cast<size_t>(end - from));
    const SearchKey expected = MakeSearchKey(name, rule);
    const bool holds = expected.units == units && expected.parity == parity &&
                       std::memcmp(expected.bytes.data(), p + 4, expected.bytes.size()) == 0;
    if (holds) namesHeld_.insert(at);
    return holds;
  }

  bool Spend(uint64_t work) {
    if (work >= workLeft_) {
      workDone_ += workLeft_;
      workLeft_ = 0;
      return false;
    }
    workLeft_ -= work;
    workDone_ += work;
    return true;
  }

  // A compressed file's block header: its decoded size and its own size.
  bool PackedBlockHolds(const ArchiveKey& key, const ArchiveLayout& layout, uint64_t offset, uint64_t dataSize,
                        uint64_t packed) {
    if (packed < 9) return false;
    std::array<uint8_t, 8> block{};
    if (!source_.ReadAt(offset, block)) return false;
    Scramble(block, key, layout.keyBySize ? dataSize : offset);
    return Le(block.data(), 4) == (dataSize & 0xFFFFFFFF) && Le(block.data() + 4, 4) == (packed & 0xFFFFFFFF);
  }

  ByteSource& source_;
  uint64_t fileSize_;
  std::vector<uint8_t> header_;
  std::vector<uint8_t> raw_;
  uint64_t rawOffset_ = 0;
  bool rawValid_ = false;
  std::vector<uint8_t> head_;
  std::unordered_set<uint64_t> namesHeld_;  // under the key being checked
  uint64_t workLeft_;
  uint64_t workDone_ = 0;
};

// How likely a plain byte of the head block is: zeros (padding, high
// bytes, terminators) most, then all-ones (no parent, not compressed) and
// the characters of names.
std::array<int, 256> PlainWeights() {
  std::array<int, 256> weights{};
  weights[0] = 8;
  weights[0xFF] = 2;
  for (int c = 'A'; c <= 'Z'; ++c) weights[c] = 1;
  for (int c = '0'; c <= '9'; ++c) weights[c] = 1;
  for (int c : {'.', '_', '-'}) weights[c] = 1;
  return weights;
}

using Candidates = std::array<std::vector<uint8_t>, 12>;

void AddCandidate(std::vector<uint8_t>& list, uint8_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Adds, for each key byte not yet decided, the values under which the head
// block's bytes at its positions look most like a head block.
void AddStatisticalCandidates(Candidates& candidates, const std::vector<uint8_t>& raw, uint64_t keyBase) {
  static const std::vector<std::pair<int, int>> likely = [] {
    std::vector<std::pair<int, int>> pairs;  // (plain byte, weight)
    const std::array<int, 256> weights = PlainWeights();
    for (int plain = 0; plain < 256; ++plain) {
      if (weights[plain] != 0) pairs.emplace_back(plain, weights[plain]);
    }
    return pairs;
  }();
  std::array<std::array<uint32_t, 256>, 12> counts{};
  for (size_t i = 0; i < raw.size(); ++i) ++counts[(keyBase + i) % 12][raw[i]];
  for (size_t j = 0; j < 12; ++j) {
    if (candidates[j].size() == 1 && j < 4) continue;  // decided by the magic
    std::array<std::pair<int64_t, int>, 256> scores{};
    for (int k = 0; k < 256; ++k) scores[k] = {0, k};
    // Each byte seen votes for the keys that would make it a likely plain
    // byte.
    for (int cipher = 0; cipher < 256; ++cipher) {
      if (counts[j][cipher] == 0) continue;
      for (const auto& [plain, weight] : likely) scores[cipher ^ plain].first -= int64_t{weight} * counts[j][cipher];
    }
    // The first few in order are enough: at most as many are skipped as
    // the byte already has.
    const auto ranked = scores.begin() + kCandidatesPerByte;
    std::partial_sort(scores.begin(), ranked, scores.end());
    for (const auto& [score, k] : std::span(scores.begin(), ranked)) {
      if (candidates[j].size() >= kCandidatesPerByte) break;
      AddCandidate(candidates[j], static_cast<uint8_t>(k));
    }
  }
}

// The highest rank sum key bytes j to 11 can still make, for each j.
using RankRoom = std::array<size_t, 13>;

RankRoom RoomFrom(const Candidates& candidates) {
  RankRoom room{};
  for (size_t j = 12; j-- > 0;) room[j] = room[j + 1] + candidates[j].size() - 1;
  return room;
}

// Fills key bytes j to 11 with candidates whose ranks add up to
// `remaining` and checks each key so made; true for the first that holds.
// A rank sum the bytes left cannot make is not searched for.
bool AssignFrom(size_t j, size_t remaining, const Candidates& candidates, const RankRoom& room, ArchiveKey& key,
                StructureCheck& check, int& tries) {
  if (remaining > room[j]) return false;
  if (j == 12) {
    if (tries >= kMaxTries || !check.WorkLeft()) return false;
    ++tries;
    return check.Holds(key);
  }
  for (size_t rank = 0; rank < candidates[j].size() && rank <= remaining; ++rank) {
    key[j] = candidates[j][rank];
    if (AssignFrom(j + 1, remaining - rank, candidates, room, key, check, tries)) return true;
    if (tries >= kMaxTries || !check.WorkLeft()) return false;
  }
  return false;
}

// Tries the keys made of the candidates whose ranks add up to `sum`;
// returns the first that holds.
std::optional<ArchiveKey> TryCandidates(const Candidates& candidates, size_t sum, StructureCheck& check, int& tries) {
  ArchiveKey key{};
  if (AssignFrom(0, sum, candidates, RoomFrom(candidates), key, check, tries)) return key;
  return std::nullopt;
}

KeyRecovery RecoverWith(StructureCheck& check);

}  // namespace

bool ArchiveHoldsUnderKey(ByteSource& source, const ArchiveKey& key) {
  StructureCheck check(source);
  return check.Holds(key);
}

KeyRecovery RecoverArchiveKey(ByteSource& source) {
  StructureCheck check(source);
  KeyRecovery recovery = RecoverWith(check);
  recovery.work = check.WorkDone();
  return recovery;
}

namespace {

KeyRecovery RecoverWith(StructureCheck& check) {
  const std::vector<uint8_t>& c = check.RawHeader();
  if (c.size() < 24) return {std::nullopt, "too short for an archive header"};
  // The candidates of every version the header may have.
  struct Hypothesis {
    Candidates candidates;
    uint64_t headStart, keyBase;
  };
  std::vector<Hypothesis> versions;
  for (int version = kArchiveNewestVersion; version >= 0; --version) {
    const ArchiveLayout layout = LayoutForVersion(static_cast<uint16_t>(version));
    if (c.size() < layout.headerSize) continue;
    Candidates candidates;
    // The magic "DX" and the version, whose high byte is zero.
    candidates[0] = {static_cast<uint8_t>(c[0] ^ 'D')};
    candidates[1] = {static_cast<uint8_t>(c[1] ^ 'X')};
    candidates[2] = {static_cast<uint8_t>(c[2] ^ version)};
    candidates[3] = {c[3]};
    uint64_t headStart = 0;
    if (layout.fieldWidth == 8) {
      // The high halves of the table offsets are zero below 4 GB.
      for (int i = 0; i < 4; ++i) AddCandidate(candidates[4 + i], c[28 + i]);
      for (int i = 0; i < 4; ++i) AddCandidate(candidates[8 + i], c[20 + i]);
      for (int i = 0; i < 8; ++i) {
        headStart |= uint64_t{static_cast<uint8_t>(c[16 + i] ^ candidates[(16 + i) % 12][0])} << (8 * i);
      }
    } else {
      // The name table's start is decided by the magic's key bytes; past the
      // end of the file, no key of this version can hold.
      for (int i = 0; i < 4; ++i) headStart |= uint64_t{static_cast<uint8_t>(c[12 + i] ^ candidates[i][0])} << (8 * i);
      if (headStart >= check.FileSize()) continue;
      // A head block and its tables below 16 MB have zero high bytes.
      AddCandidate(candidates[7], c[7]);
      AddCandidate(candidates[11], c[23]);
      // Archivers put the head block last and the data right after the
      // header: likely sizes, not certainties.
      if (headStart < check.FileSize()) {
        const uint64_t headSize = check.FileSize() - headStart;
        for (int i = 0; i < 3; ++i) {
          AddCandidate(candidates[4 + i], static_cast<uint8_t>(c[4 + i] ^ (headSize >> (8 * i))));
        }
      }
      for (int i = 0; i < 3; ++i) {
        AddCandidate(candidates[8 + i], static_cast<uint8_t>(c[8 + i] ^ (uint64_t{layout.headerSize} >> (8 * i))));
      }
    }
    versions.push_back({std::move(candidates), headStart, layout.keyBySize ? 0 : headStart});
  }
  // The likeliest keys of every version before the less likely of any; the
  // statistics of the head block only when the likely sizes did not do.
  int tries = 0;
  for (size_t sum = 0; sum <= 12 * kCandidatesPerByte && tries < kMaxTries && check.WorkLeft(); ++sum) {
    if (sum == 1) {
      for (Hypothesis& version : versions) {
        if (version.headStart >= check.FileSize()) continue;
        const uint64_t length = std::min(check.FileSize() - version.headStart, kStatisticsBytes);
        if (const std::vector<uint8_t>* raw = check.Raw(version.headStart, length)) {
          const std::vector<uint8_t> copy = *raw;
          AddStatisticalCandidates(version.candidates, copy, version.keyBase);
        }
      }
    }
    for (const Hypothesis& version : versions) {
      const Candidates& candidates = version.candidates;
      const std::optional<ArchiveKey> key = TryCandidates(candidates, sum, check, tries);
      if (!key) continue;
      // Every key byte must be decided by the structure: when a byte can be
      // changed and everything still holds, the archive does not tell it.
      for (size_t j = 0; j < 12; ++j) {
        bool free = true;
        for (const int flip : {0x01, 0x10, 0x80}) {
          ArchiveKey other = *key;
          other[j] = static_cast<uint8_t>(other[j] ^ flip);
          free = free && check.Holds(other);
        }
        if (free) return {std::nullopt, "its structure does not decide key byte " + std::to_string(j)};
      }
      // A check cut short by the work bound decides nothing.
      if (!check.WorkLeft()) break;
      return {key, {}};
    }
  }
  if (!check.WorkLeft()) return {std::nullopt, "checking its keys would take too long for its size"};
  return {std::nullopt, "no key makes its header and tables hold"};
}

}  // namespace

std::string KeyToHex(const ArchiveKey& key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : key) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::optional<ArchiveKey> KeyFromHex(std::string_view hex) {
  if (hex.size() != 24) return std::nullopt;
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  ArchiveKey key{};
  for (size_t i = 0; i < 12; ++i) {
    const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return key;
}

}  // namespace tategaki
