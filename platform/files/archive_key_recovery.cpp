#include "platform/files/archive_key_recovery.h"

#include <algorithm>
#include <functional>
#include <array>
#include <cstring>
#include <span>
#include <unordered_set>
#include <vector>

#include "platform/files/archive_format.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

// How much of the head block the byte statistics look at, at most, and how
// many candidates each key byte keeps from one stretch of it.
constexpr uint64_t kStatisticsBytes = 1 << 20;
constexpr size_t kCandidatesPerByte = 3;
// A head block of more than this would list millions of files: sizes beyond
// it are not searched, so that a wrong guess never reads a whole large
// archive into memory.
constexpr uint64_t kLargestHeadBlock = 256u << 20;
// The bytes the checks may unscramble and read, in all: a true key costs
// a few head blocks, and deciding its bytes three dozen checks more.
constexpr uint64_t kWorkPerFileByte = 128;
constexpr uint64_t kWorkAtLeast = 64u << 20;
// How often a long search says how far it is.
constexpr uint64_t kWorkPerReport = 4u << 20;

uint64_t Le(const uint8_t* p, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

bool FitsIn(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The header's fields under a key.
struct HeaderFields {
  ArchiveLayout layout;
  uint64_t headSize = 0, dataStart = 0, headStart = 0, fileTable = 0, directoryTable = 0;
  uint32_t codePage = 0;
};

// Checks keys against one archive. Fields are unscrambled where they are
// read, so a check costs what it walks, not the whole head block.
class StructureCheck {
 public:
  explicit StructureCheck(ByteSource& source, std::function<void(double)> progress = nullptr)
      : source_(source),
        fileSize_(source.Size()),
        workLeft_(kWorkPerFileByte * fileSize_ + kWorkAtLeast),
        progress_(std::move(progress)) {
    header_.resize(static_cast<size_t>(std::min<uint64_t>(fileSize_, 48)));
    if (!source_.ReadAt(0, header_)) header_.clear();
  }

  uint64_t FileSize() const { return fileSize_; }
  // False once the checks have cost as much as the file's size allows: a
  // crafted archive must not hold the engine for minutes.
  bool WorkLeft() const { return workLeft_ > 0; }
  uint64_t WorkDone() const { return workDone_; }
  const std::vector<uint8_t>& RawHeader() const { return header_; }

  bool Spend(uint64_t work) {
    if (progress_ && (workSinceReport_ += work) >= kWorkPerReport) {
      workSinceReport_ = 0;
      progress_(static_cast<double>(workDone_) / static_cast<double>(workDone_ + workLeft_));
    }
    if (work >= workLeft_) {
      workDone_ += workLeft_;
      workLeft_ = 0;
      return false;
    }
    workLeft_ -= work;
    workDone_ += work;
    return true;
  }

  // The raw (still scrambled) bytes at [offset, offset + length): one run
  // kept from the last start asked for, read further when a longer one is.
  const uint8_t* Raw(uint64_t offset, uint64_t length) {
    if (!FitsIn(offset, length, fileSize_)) return nullptr;
    if (offset != rawOffset_ || !rawValid_) {
      raw_.clear();
      rawOffset_ = offset;
      rawValid_ = true;
    }
    if (length > raw_.size()) {
      const size_t had = raw_.size();
      raw_.resize(static_cast<size_t>(length));
      if (!source_.ReadAt(offset + had, std::span(raw_).subspan(had))) {
        rawValid_ = false;
        return nullptr;
      }
    }
    return raw_.data();
  }

  bool Holds(const ArchiveKey& key);
  // The entries the last check that held walked through.
  uint64_t EntriesHeld() const { return entries_; }

 private:
  // The head block under the key being checked.
  uint64_t Field(uint64_t at, uint32_t width) const {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
      value |= uint64_t{static_cast<uint8_t>(head_[at + i] ^ (*key_)[(keyPhase_ + at + i) % 12])} << (8 * i);
    }
    return value;
  }
  bool NameHolds(uint64_t at);
  bool PackedBlockHolds(const ArchiveLayout& layout, uint64_t offset, uint64_t dataSize, uint64_t packed);

  ByteSource& source_;
  uint64_t fileSize_;
  std::vector<uint8_t> header_;
  std::vector<uint8_t> raw_;
  uint64_t rawOffset_ = 0;
  bool rawValid_ = false;
  // Set by Holds for the key it checks.
  const uint8_t* head_ = nullptr;
  uint64_t headSize_ = 0;
  uint64_t keyPhase_ = 0;
  const ArchiveKey* key_ = nullptr;
  DoubleByteRule rule_ = DoubleByteRule::kShiftJis;
  std::vector<uint64_t> names_;  // the name addresses of the entries walked
  std::vector<uint8_t> spelt_;
  uint64_t entries_ = 0;
  uint64_t workLeft_;
  uint64_t workDone_ = 0;
  std::function<void(double)> progress_;
  uint64_t workSinceReport_ = 0;
};

std::optional<HeaderFields> ReadHeader(const std::vector<uint8_t>& raw, const ArchiveKey& key) {
  if (raw.size() < 24) return std::nullopt;
  std::array<uint8_t, 48> h{};  // the largest header
  std::copy(raw.begin(), raw.end(), h.begin());
  Scramble(std::span(h.data(), raw.size()), key, 0);
  const auto version = static_cast<uint16_t>(Le(&h[2], 2));
  if (Le(&h[0], 2) != kArchiveMagic || !IsKnownArchiveVersion(version)) return std::nullopt;
  HeaderFields f{.layout = LayoutForVersion(version)};
  const ArchiveLayout& layout = f.layout;
  if (raw.size() < layout.headerSize) return std::nullopt;
  const uint32_t width = layout.fieldWidth;
  f.headSize = Le(&h[4], 4);
  f.dataStart = Le(&h[layout.dataStartAt], width);
  f.headStart = Le(&h[layout.nameTableStartAt], width);
  f.fileTable = Le(&h[layout.fileTableStartAt], width);
  f.directoryTable = Le(&h[layout.directoryTableStartAt], width);
  f.codePage = layout.hasCodePage ? static_cast<uint32_t>(Le(&h[layout.codePageAt], 4)) : 0;
  if (layout.nameRuleFlagAt != 0 && Le(&h[layout.nameRuleFlagAt], 4) != 0) f.codePage = 0;
  return f;
}

// The archive holds under a key when a reader finds, from the root, a tree:
// the root's DirectoryEntry at offset 0 of the directory table with no
// parent, and for every directory reached, its own FileEntry, its parent
// the directory it was reached from, its entries inside the head block,
// every entry's name agreeing with its search key, length and parity, and
// every file's data inside the file. Nothing else is asked of the layout:
// the head block may lie anywhere after the header, data on either side of
// it, and tables and entries anywhere in it, in any order, with gaps.
bool StructureCheck::Holds(const ArchiveKey& key) {
  const std::optional<HeaderFields> header = ReadHeader(header_, key);
  if (!header) return false;
  const ArchiveLayout& layout = header->layout;
  const uint32_t width = layout.fieldWidth;
  const uint64_t headSize = header->headSize;
  if (!FitsIn(header->headStart, headSize, fileSize_) || header->dataStart > fileSize_) return false;
  if (header->fileTable >= headSize || !FitsIn(header->directoryTable, layout.directoryEntrySize, headSize)) {
    return false;
  }
  const uint64_t fileRoom = headSize - header->fileTable, directoryRoom = headSize - header->directoryTable;
  const uint64_t none = layout.NoPackValue();
  head_ = Raw(header->headStart, headSize);
  if (head_ == nullptr) return false;
  headSize_ = headSize;
  key_ = &key;
  keyPhase_ = (layout.keyBySize ? 0 : header->headStart) % 12;
  rule_ = RuleForCodePage(header->codePage);
  // The root's parent field turns most wrong keys away at once.
  if (Field(header->directoryTable + width, width) != none) return false;
  names_.clear();
  entries_ = 0;

  struct Pending {
    uint64_t directory, self, parent;
  };
  std::vector<Pending> pending{{0, 0, none}};
  std::unordered_set<uint64_t> reached{0};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    if (!Spend(layout.directoryEntrySize) || !FitsIn(next.directory, layout.directoryEntrySize, directoryRoom)) {
      return false;
    }
    const uint64_t d = header->directoryTable + next.directory;
    const uint64_t self = Field(d, width), parent = Field(d + width, width);
    const uint64_t count = Field(d + 2 * width, width), first = Field(d + 3 * width, width);
    if (parent != next.parent) return false;
    if (next.directory == 0) {
      // The root's own FileEntry: a directory whose DirectoryEntry is at 0.
      if (!FitsIn(self, layout.fileEntrySize, fileRoom)) return false;
      const uint64_t e = header->fileTable + self;
      if ((Field(e + layout.attributesAt, width) & kDirectoryAttribute) == 0 ||
          Field(e + layout.dataAddressAt, width) != 0) {
        return false;
      }
      // A root that names nothing gives nothing to decide a key by.
      if (count == 0) return false;
    } else if (self != next.self) {
      return false;
    }
    if (count > fileRoom / layout.fileEntrySize) return false;
    if (count > 0 && !FitsIn(first, count * layout.fileEntrySize, fileRoom)) return false;
    entries_ += count;
    // Each entry is paid for as it is read: a wrong key is mostly found out
    // at its first few.
    for (uint64_t i = 0; i < count; ++i) {
      if (!Spend(layout.fileEntrySize)) return false;
      const uint64_t entry = first + i * layout.fileEntrySize;
      const uint64_t e = header->fileTable + entry;
      names_.push_back(Field(e, width));
      const uint64_t attributes = Field(e + layout.attributesAt, width);
      if (attributes > 0xFFFFFF) return false;  // beyond every Windows attribute bit
      const uint64_t dataAddress = Field(e + layout.dataAddressAt, width);
      if ((attributes & kDirectoryAttribute) != 0) {
        // A directory is reached once: a second way to it is no tree.
        if (!reached.insert(dataAddress).second) return false;
        pending.push_back({dataAddress, entry, next.directory});
        continue;
      }
      const uint64_t dataSize = Field(e + layout.dataSizeAt, width);
      const uint64_t packed = layout.hasPackedSize ? Field(e + layout.packedSizeAt, width) : none;
      const bool compressed = packed != none;
      if (!FitsIn(dataAddress, compressed ? packed : dataSize, fileSize_ - header->dataStart)) return false;
      if (compressed && !PackedBlockHolds(layout, header->dataStart + dataAddress, dataSize, packed)) return false;
    }
  }
  // The names last, each once however many entries name it: a wrong key is
  // mostly found out by the tables before a long name is read.
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
  return std::all_of(names_.begin(), names_.end(), [this](uint64_t at) { return NameHolds(at); });
}

// A NameEntry: its search key is the name as spelt, by the name rule,
// with its length in units, its parity and its zero padding. A spelt name
// is only looked for within the length its units allow, so that the work
// stays in proportion to the head block.
bool StructureCheck::NameHolds(uint64_t at) {
  if (!FitsIn(at, 4, headSize_)) return false;
  const uint64_t units = Field(at, 2), parity = Field(at + 2, 2);
  if (units == 0 || !FitsIn(at + 4, units * 4, headSize_)) return false;
  const uint64_t spelt = at + 4 + units * 4;
  const uint64_t longest = std::min(units * 4, headSize_ - std::min(spelt, headSize_));
  if (!Spend(units * 4 + longest)) return false;
  spelt_.clear();
  for (uint64_t i = 0; i < longest; ++i) {
    const auto b = static_cast<uint8_t>(Field(spelt + i, 1));
    if (b == 0) break;
    spelt_.push_back(b);
  }
  if (spelt_.size() == longest) return false;  // no terminator where one must be
  const SearchKey expected =
      MakeSearchKey(std::string_view(reinterpret_cast<const char*>(spelt_.data()), spelt_.size()), rule_);
  if (expected.units != units || expected.parity != parity) return false;
  for (size_t i = 0; i < expected.bytes.size(); ++i) {
    if (Field(at + 4 + i, 1) != expected.bytes[i]) return false;
  }
  return true;
}

// A compressed file's block header: its decoded size and its own size.
bool StructureCheck::PackedBlockHolds(const ArchiveLayout& layout, uint64_t offset, uint64_t dataSize,
                                      uint64_t packed) {
  if (packed < 9) return false;
  std::array<uint8_t, 8> block{};
  if (!source_.ReadAt(offset, block)) return false;
  Scramble(block, *key_, layout.keyBySize ? dataSize : offset);
  return Le(block.data(), 4) == (dataSize & 0xFFFFFFFF) && Le(block.data() + 4, 4) == (packed & 0xFFFFFFFF);
}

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

// The values of key byte `j` under which the bytes of `raw` at its
// positions look most like a head block, likeliest first.
std::array<uint8_t, kCandidatesPerByte> LikelyKeyBytes(std::span<const uint8_t> raw, uint64_t keyPhase, size_t j) {
  static const std::vector<std::pair<int, int>> likely = [] {
    std::vector<std::pair<int, int>> pairs;  // (plain byte, weight)
    const std::array<int, 256> weights = PlainWeights();
    for (int plain = 0; plain < 256; ++plain) {
      if (weights[plain] != 0) pairs.emplace_back(plain, weights[plain]);
    }
    return pairs;
  }();
  std::array<uint32_t, 256> counts{};
  for (size_t i = (j + 12 - keyPhase % 12) % 12; i < raw.size(); i += 12) ++counts[raw[i]];
  std::array<std::pair<int64_t, int>, 256> scores{};
  for (int k = 0; k < 256; ++k) scores[k] = {0, k};
  // Each byte seen votes for the keys that would make it a likely plain byte.
  for (int cipher = 0; cipher < 256; ++cipher) {
    if (counts[cipher] == 0) continue;
    for (const auto& [plain, weight] : likely) scores[cipher ^ plain].first -= int64_t{weight} * counts[cipher];
  }
  std::partial_sort(scores.begin(), scores.begin() + kCandidatesPerByte, scores.end());
  std::array<uint8_t, kCandidatesPerByte> best{};
  for (size_t r = 0; r < kCandidatesPerByte; ++r) best[r] = static_cast<uint8_t>(scores[r].second);
  return best;
}

// The search for one version of the header, up to version 5: key bytes 0
// to 3 come from the magic and the version and give the head block's start;
// bytes 4 to 7 give the head block's size and the file table's offset
// (their XOR is known), bytes 8 to 11 the data's start and the directory
// table's offset (likewise).
struct VersionSearch {
  ArchiveLayout layout;
  ArchiveKey key{};
  uint64_t headStart = 0, keyPhase = 0;
  std::vector<uint32_t> sizeKeys{};  // candidates for key bytes 4 to 7, likeliest first
  size_t next = 0;
};

uint32_t U32(const std::vector<uint8_t>& c, size_t at) { return static_cast<uint32_t>(Le(&c[at], 4)); }

// Candidates for key bytes 4 to 7: the head block reaching the end of the
// file first; then the likeliest bytes of ever longer stretches from the
// head block's start. A stretch no longer than the head block its bytes
// propose is all head block, so its statistics are clean, and the true
// bytes come from the longest such stretch, which is more than half the
// head block: bytes whose head block is that long for the stretch that
// proposed them are tried first, then those of other stretches inside
// their head block, then those of stretches that run on into data.
void FindSizeKeys(VersionSearch& search, StructureCheck& check) {
  const std::vector<uint8_t>& c = check.RawHeader();
  const uint64_t room = check.FileSize() - search.headStart;
  const uint32_t sizeField = U32(c, 4), fileTableField = U32(c, 16);
  struct Candidate {
    uint32_t keyBytes;
    int fit;  // 0: the stretch is the longest inside the head block; 1: inside it; 2: longer
    size_t rank;
    uint64_t stretch;
  };
  std::vector<Candidate> found;
  auto propose = [&](uint32_t keyBytes, uint64_t stretch, bool last, size_t rank) {
    const uint64_t headSize = sizeField ^ keyBytes, fileTable = fileTableField ^ keyBytes;
    if (fileTable >= headSize || headSize > std::min(room, kLargestHeadBlock) || headSize < 16) return;
    const int fit = headSize < stretch ? 2 : (last || headSize < 2 * stretch) ? 0 : 1;
    found.push_back({keyBytes, fit, rank, stretch});
  };
  if (room <= 0xFFFFFFFF) propose(sizeField ^ static_cast<uint32_t>(room), 0, false, 0);
  for (uint64_t stretch = 64;; stretch *= 2) {
    const uint64_t length = std::min({stretch, room, kStatisticsBytes});
    const bool last = length < stretch || length == kStatisticsBytes;
    const uint8_t* raw = check.Raw(search.headStart, length);
    if (raw == nullptr || !check.Spend(length)) break;
    std::array<std::array<uint8_t, kCandidatesPerByte>, 4> likely{};
    for (size_t j = 0; j < 4; ++j) likely[j] = LikelyKeyBytes(std::span(raw, static_cast<size_t>(length)), search.keyPhase, 4 + j);
    for (size_t a = 0; a < kCandidatesPerByte; ++a) {
      for (size_t b = 0; b < kCandidatesPerByte; ++b) {
        for (size_t d = 0; d < kCandidatesPerByte; ++d) {
          for (size_t e = 0; e < kCandidatesPerByte; ++e) {
            const uint32_t keyBytes = likely[0][a] | uint32_t{likely[1][b]} << 8 | uint32_t{likely[2][d]} << 16 |
                                      uint32_t{likely[3][e]} << 24;
            propose(keyBytes, length, last, 1 + a + b + d + e);
          }
        }
      }
    }
    if (last) break;
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& x, const Candidate& y) {
    if (x.rank == 0 || y.rank == 0) return x.rank < y.rank;
    if (x.fit != y.fit) return x.fit < y.fit;
    if (x.rank != y.rank) return x.rank < y.rank;
    return x.stretch > y.stretch;
  });
  std::unordered_set<uint32_t> seen;
  for (const Candidate& candidate : found) {
    if (seen.insert(candidate.keyBytes).second) search.sizeKeys.push_back(candidate.keyBytes);
  }
}

// With key bytes 4 to 7 set, every directory table offset inside the head
// block gives key bytes 8 to 11; the root's DirectoryEntry there must have
// no parent and the data must start inside the file before the whole
// structure is checked. Nothing is guessed here: every offset is tried.
// Where the structure holds under more than one of them (a crafted head
// block can hold a small tree inside a larger one), the key under which it
// holds the most entries is the archive's; two that hold as many leave the
// key undecided.
struct TableSearch {
  std::optional<ArchiveKey> key;
  bool ambiguous = false;
};

TableSearch TryDirectoryTables(VersionSearch& search, uint32_t sizeKey, StructureCheck& check) {
  const std::vector<uint8_t>& c = check.RawHeader();
  ArchiveKey key = search.key;
  for (int i = 0; i < 4; ++i) key[4 + i] = static_cast<uint8_t>(sizeKey >> (8 * i));
  const uint64_t headSize = U32(c, 4) ^ sizeKey;
  const uint32_t dataField = U32(c, 8), directoryField = U32(c, 20);
  TableSearch found;
  uint64_t mostEntries = 0;
  if (!check.Spend(headSize)) return found;
  for (uint64_t directoryTable = 0; directoryTable + 16 <= headSize; ++directoryTable) {
    const uint32_t keyBytes = directoryField ^ static_cast<uint32_t>(directoryTable);
    if ((dataField ^ keyBytes) > check.FileSize()) continue;
    for (int i = 0; i < 4; ++i) key[8 + i] = static_cast<uint8_t>(keyBytes >> (8 * i));
    const uint8_t* raw = check.Raw(search.headStart, headSize);
    if (raw == nullptr) return {};
    bool noParent = true;
    for (uint64_t i = directoryTable + 4; i < directoryTable + 8 && noParent; ++i) {
      noParent = (raw[i] ^ key[(search.keyPhase + i) % 12]) == 0xFF;
    }
    if (noParent && check.Holds(key)) {
      if (check.EntriesHeld() == mostEntries) found.ambiguous = true;
      if (check.EntriesHeld() > mostEntries) {
        mostEntries = check.EntriesHeld();
        found = {key, false};
      }
    }
    if (!check.WorkLeft()) return {};
  }
  return found;
}

// Every key byte must be decided by the structure: when a byte can be
// changed and everything still holds, the archive does not tell it.
std::optional<size_t> UndecidedByte(const ArchiveKey& key, StructureCheck& check) {
  for (size_t j = 0; j < 12; ++j) {
    bool free = true;
    for (const int flip : {0x01, 0x10, 0x80}) {
      ArchiveKey other = key;
      other[j] = static_cast<uint8_t>(other[j] ^ flip);
      free = free && check.Holds(other);
    }
    if (free) return j;
  }
  return std::nullopt;
}

KeyRecovery RecoverWith(StructureCheck& check);

}  // namespace

bool ArchiveHoldsUnderKey(ByteSource& source, const ArchiveKey& key) {
  StructureCheck check(source);
  return check.Holds(key);
}

KeyRecovery RecoverArchiveKey(ByteSource& source, const std::function<void(double)>& progress) {
  StructureCheck check(source, progress);
  KeyRecovery recovery = RecoverWith(check);
  recovery.work = check.WorkDone();
  return recovery;
}

namespace {

KeyRecovery Accept(const ArchiveKey& key, StructureCheck& check) {
  if (const std::optional<size_t> j = UndecidedByte(key, check)) {
    return {std::nullopt, Format(_("its structure does not decide key byte %d"), static_cast<int>(*j))};
  }
  // A check cut short by the work bound decides nothing.
  if (!check.WorkLeft()) return {std::nullopt, _("checking its keys would take too long for its size")};
  return {key, {}};
}

KeyRecovery RecoverWith(StructureCheck& check) {
  const std::vector<uint8_t>& c = check.RawHeader();
  if (c.size() < 24) return {std::nullopt, _("too short for an archive header")};
  // Version 6: below 4 GB the high halves of the offsets are zero, and they
  // lie under key bytes 4 to 11.
  if (c.size() >= 48) {
    ArchiveKey key{static_cast<uint8_t>(c[0] ^ 'D'), static_cast<uint8_t>(c[1] ^ 'X'), static_cast<uint8_t>(c[2] ^ 6),
                   c[3]};
    for (int i = 0; i < 4; ++i) {
      key[4 + i] = c[28 + i];
      key[8 + i] = c[20 + i];
    }
    if (check.Holds(key)) return Accept(key, check);
  }
  std::vector<VersionSearch> searches;
  for (int version = 5; version >= 0; --version) {
    VersionSearch search{.layout = LayoutForVersion(static_cast<uint16_t>(version))};
    if (c.size() < search.layout.headerSize) continue;
    // The magic "DX" and the version, whose high byte is zero.
    search.key = {static_cast<uint8_t>(c[0] ^ 'D'), static_cast<uint8_t>(c[1] ^ 'X'),
                  static_cast<uint8_t>(c[2] ^ version), c[3]};
    for (int i = 0; i < 4; ++i) search.headStart |= uint64_t{static_cast<uint8_t>(c[12 + i] ^ search.key[i])} << (8 * i);
    if (search.headStart >= check.FileSize()) continue;
    search.keyPhase = search.layout.keyBySize ? 0 : search.headStart % 12;
    FindSizeKeys(search, check);
    searches.push_back(std::move(search));
  }
  // The likeliest size keys of every version before the less likely of any.
  for (bool any = true; any && check.WorkLeft();) {
    any = false;
    for (VersionSearch& search : searches) {
      if (search.next >= search.sizeKeys.size()) continue;
      any = true;
      const TableSearch found = TryDirectoryTables(search, search.sizeKeys[search.next++], check);
      if (found.ambiguous) return {std::nullopt, _("its structure holds as well under more than one key")};
      if (found.key) return Accept(*found.key, check);
      if (!check.WorkLeft()) break;
    }
  }
  if (!check.WorkLeft()) return {std::nullopt, _("checking its keys would take too long for its size")};
  return {std::nullopt, _("no key makes its header and tables hold")};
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
