/*
 * Builds a complete archive in memory from a tree of nodes, and makes random trees to feed it. The
 * writer first numbers the nodes, then settles the offset of every entry, name and data block, and
 * only then writes bytes, because the tables point at each other. Header, head block and file data
 * are each scrambled with the 12-byte key, and the key's starting position depends on the version.
 * All random choices come from one seeded generator, so adding or moving a draw changes every
 * archive made after it. The listing function gives the paths and contents a reader should find.
 */
#include "tests/layout_archive_writer.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>

namespace tategaki::test {
namespace {

// The format's sizes and offsets by version, written out here again from
// the layout tables rather than shared with the reader.
struct Sizes {
  // The width is the size in bytes of an address or length field, and the entry sizes follow from
  // it. A version 6 file entry has two fields of 8, three times of 8 and three more fields of 8,
  // 64 in all. Without the packed size, a 4-byte entry has 40 bytes instead of 44.
  uint32_t header, width, fileEntry, directoryEntry;
  bool packedSize, codePage, keyBySize;
};

Sizes SizesOf(uint16_t version) {
  if (version == 6) return {48, 8, 64, 32, true, true, true};
  if (version >= 4) return {28, 4, 44, 16, true, true, version == 5};
  if (version >= 2) return {24, 4, 44, 16, true, false, false};
  return {24, 4, 40, 16, false, false, false};
}

// Writes the lowest byte first and drops whatever does not fit the width: 0x1234 in two bytes
// becomes 34 12. It overwrites and never grows the vector, so the room must already be there.
void Put(std::vector<uint8_t>& out, uint64_t at, uint64_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Works for any alignment from 1 up, not just powers of two: 10 aligned to 4 is 13 / 4 * 4 = 12,
// and 12 stays 12.
uint64_t AlignUp(uint64_t value, uint32_t align) { return (value + align - 1) / align * align; }

bool LeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The name as the archive compares it: 'a'-'z' upper-cased outside
// two-byte characters, zero-padded to whole 4-byte units, at least one zero.
std::vector<uint8_t> SearchKeyOf(const std::string& name) {
  std::vector<uint8_t> key;
  for (size_t i = 0; i < name.size(); ++i) {
    auto b = static_cast<uint8_t>(name[i]);
    // A lead byte at the very end has no partner and takes the other branch, where it is stored
    // unchanged.
    if (LeadByte(b) && i + 1 < name.size()) {
      key.push_back(b);
      key.push_back(static_cast<uint8_t>(name[++i]));
    } else {
      key.push_back(b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 32) : b);
    }
  }
  // Adding 4 before the division guarantees the closing zero: 3 bytes become 4, 4 become 8, and an
  // empty name becomes 4 zeros.
  key.resize((key.size() + 4) / 4 * 4, 0);
  return key;
}

// XOR undoes itself, so the same call also restores the bytes. The position picks where in the
// 12-byte cycle to begin: at 14 the first byte is combined with key[2].
void Scramble(uint8_t* bytes, size_t length, const std::array<uint8_t, 12>& key, uint64_t position) {
  for (size_t i = 0; i < length; ++i) bytes[i] ^= key[(position + i) % 12];
}

struct Item {
  const LayoutNode* node;
  // These are byte offsets within their own tables, not item numbers and not places in the
  // archive.
  uint64_t fileEntry = 0, directoryEntry = 0, parent = 0, firstChild = 0, nameAddress = 0;
  uint64_t fileOffset = 0;  // files: where the data lands in the archive
  bool inSecondRun = false;
};

}  // namespace

std::vector<uint8_t> WriteLayoutArchive(const LayoutNode& root, const LayoutChoice& choice) {
  const Sizes s = SizesOf(choice.version);
  // The mark for an absent value is all ones in the field's own width.
  const uint64_t none = s.width == 8 ? ~uint64_t{0} : 0xFFFFFFFFu;
  std::mt19937 random(choice.seed);

  // Every node, directories depth first; each directory's children together.
  std::vector<Item> items{{&root}};
  std::vector<size_t> directories;
  std::vector<std::vector<size_t>> childrenOf(1);
  // The nodes are reached by index because adding to the list may move it. Recursion starts only
  // after all the children are in, which keeps siblings next to each other.
  std::function<void(size_t)> visit = [&](size_t index) {
    directories.push_back(index);
    std::vector<size_t> mine;
    for (const LayoutNode& child : items[index].node->children) {
      items.push_back({&child});
      childrenOf.emplace_back();
      mine.push_back(items.size() - 1);
    }
    // Stored after the loop, since growing the outer list inside it could move this row.
    childrenOf[index] = mine;
    for (size_t child : mine) {
      if (items[child].node->directory) visit(child);
    }
  };
  visit(0);

  // The file table: the root's own entry first or last, the groups of
  // children in the order the directories were met.
  const bool rootLast = random() % 2 == 0;
  uint64_t at = rootLast ? 0 : s.fileEntry;
  // A directory entry holds just its first child's address and a count, so its children must lie
  // in one unbroken run. In version 6 with the root first, the root's children start at 64, then
  // 128 and so on.
  for (size_t d : directories) {
    items[d].firstChild = at;
    for (size_t child : childrenOf[d]) {
      items[child].fileEntry = at;
      at += s.fileEntry;
    }
  }
  items[0].fileEntry = rootLast ? at : 0;
  const uint64_t fileTableBytes = items.size() * s.fileEntry;
  // The directory table: the root at 0, the others shuffled.
  std::vector<size_t> otherDirectories(directories.begin() + 1, directories.end());
  std::shuffle(otherDirectories.begin(), otherDirectories.end(), random);
  items[0].directoryEntry = 0;
  // Slot 0 belongs to the root, so the shuffled directories start at slot 1.
  for (size_t i = 0; i < otherDirectories.size(); ++i) items[otherDirectories[i]].directoryEntry = (i + 1) * s.directoryEntry;
  for (size_t d : directories) {
    // A parent is named by the offset of its directory entry, so this has to wait until the
    // shuffle has given every directory its place.
    for (size_t child : childrenOf[d]) items[child].parent = items[d].directoryEntry;
  }
  const uint64_t directoryTableBytes = directories.size() * s.directoryEntry;

  // The name table in random order, each entry aligned; then the tables.
  std::vector<size_t> nameOrder(items.size());
  for (size_t i = 0; i < nameOrder.size(); ++i) nameOrder[i] = i;
  std::shuffle(nameOrder.begin(), nameOrder.end(), random);
  std::vector<uint8_t> names;
  for (size_t i : nameOrder) {
    names.resize(AlignUp(names.size(), choice.align), 0);
    items[i].nameAddress = names.size();
    const std::string& name = i == 0 ? std::string() : items[i].node->name;
    // A name record holds the key's length in 4-byte units, the sum of its bytes, the key, then
    // the name as spelled and a zero. For "a.txt" the key "A.TXT" is padded to 8 bytes, so the
    // units are 2 and the sum is 65 + 46 + 84 + 88 + 84 = 367; the record takes 4 + 8 + 5 + 1 = 18
    // bytes.
    const std::vector<uint8_t> key = SearchKeyOf(name);
    uint16_t parity = 0;
    for (uint8_t b : key) parity = static_cast<uint16_t>(parity + b);
    const auto units = static_cast<uint16_t>(key.size() / 4);
    names.insert(names.end(), {static_cast<uint8_t>(units), static_cast<uint8_t>(units >> 8),
                               static_cast<uint8_t>(parity), static_cast<uint8_t>(parity >> 8)});
    names.insert(names.end(), key.begin(), key.end());
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
  }
  const bool fileTableFirst = random() % 2 == 0;
  uint64_t headSize = names.size();
  uint64_t fileTable = 0, directoryTable = 0;
  for (int table = 0; table < 2; ++table) {
    headSize = AlignUp(headSize, choice.align);
    // Each pass places one table, and exactly one of the two passes matches, whichever way the
    // draw fell. The offsets count from the start of the name table, which opens the head block.
    if ((table == 0) == fileTableFirst) {
      fileTable = headSize;
      headSize += fileTableBytes;
    } else {
      directoryTable = headSize;
      headSize += directoryTableBytes;
    }
  }

  // Where the head block and the data go.
  std::vector<size_t> files;
  for (size_t i = 1; i < items.size(); ++i) {
    if (!items[i].node->directory) files.push_back(i);
  }
  uint64_t cursor = AlignUp(s.header, choice.align);
  uint64_t start = cursor, headStart = 0;  // DataStart and NameTableStart
  // An empty file does not move the cursor, so it shares its offset with the file placed after it.
  auto placeData = [&](size_t from, size_t to, bool second) {
    for (size_t f = from; f < to; ++f) {
      cursor = AlignUp(cursor, choice.align);
      items[files[f]].fileOffset = cursor;
      items[files[f]].inSecondRun = second;
      cursor += items[files[f]].node->data.size();
    }
  };
  switch (choice.head) {
    case HeadPlace::kFirst:
      headStart = cursor;
      cursor = AlignUp(cursor + headSize, choice.align);
      // With the head in front, the data start moves past it. In the other two placements it stays
      // right after the header.
      start = cursor;
      placeData(0, files.size(), false);
      break;
    case HeadPlace::kLast:
      placeData(0, files.size(), false);
      headStart = AlignUp(cursor, choice.align);
      cursor = headStart + headSize;
      break;
    case HeadPlace::kBetween:
      // An odd count puts the smaller half in front: of 5 files, 2 go before the head and 3 after,
      // and a single file goes after it.
      placeData(0, files.size() / 2, false);
      headStart = AlignUp(cursor, choice.align);
      cursor = headStart + headSize;
      placeData(files.size() / 2, files.size(), true);
      break;
  }

  // The head block.
  std::vector<uint8_t> head(headSize, 0);
  std::copy(names.begin(), names.end(), head.begin());
  const uint32_t w = s.width;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const bool directory = i == 0 || item.node->directory;
    const uint64_t e = fileTable + item.fileEntry;
    const uint32_t timesAt = w == 8 ? 16 : 8;
    Put(head, e, item.nameAddress, w);
    Put(head, e + w, directory ? 0x10 : (random() % 2 ? 0x20 : 0x21), w);
    for (int t = 0; t < 3; ++t) Put(head, e + timesAt + 8 * t, item.node->times[t], 8);
    const uint64_t size = directory ? 0 : item.node->data.size();
    // The field is shared: a directory stores the offset of its directory entry, a file its
    // distance from the data start. With the head in between, the distances of the second run
    // include the head block.
    Put(head, e + timesAt + 24, directory ? item.directoryEntry : item.fileOffset - start, w);
    Put(head, e + timesAt + 24 + w, size, w);
    if (s.packedSize) Put(head, e + timesAt + 24 + 2 * w, none, w);
    if (!directory) continue;
    const uint64_t d = directoryTable + item.directoryEntry;
    Put(head, d, item.fileEntry, w);
    Put(head, d + w, i == 0 ? none : item.parent, w);
    Put(head, d + 2 * w, childrenOf[i].size(), w);
    Put(head, d + 3 * w, childrenOf[i].empty() ? 0 : item.firstChild, w);
  }
  // Scrambling must come after the last field is written. Versions 5 and 6 start the key at 0
  // here, the others at the block's place in the archive.
  Scramble(head.data(), head.size(), choice.key, s.keyBySize ? 0 : headStart);

  std::vector<uint8_t> out(cursor, 0);
  Put(out, 0, 0x5844, 2);
  Put(out, 2, choice.version, 2);
  Put(out, 4, headSize, 4);
  if (w == 8) {
    Put(out, 8, start, 8);
    Put(out, 16, headStart, 8);
    Put(out, 24, fileTable, 8);
    Put(out, 32, directoryTable, 8);
    Put(out, 40, 932, 4);
    Put(out, 44, 0, 4);
  } else {
    Put(out, 8, start, 4);
    Put(out, 12, headStart, 4);
    Put(out, 16, fileTable, 4);
    Put(out, 20, directoryTable, 4);
    if (s.codePage) Put(out, 24, 932, 4);
  }
  Scramble(out.data(), s.header, choice.key, 0);
  std::copy(head.begin(), head.end(), out.begin() + static_cast<ptrdiff_t>(headStart));
  for (size_t f : files) {
    const std::vector<uint8_t>& data = items[f].node->data;
    uint8_t* place = out.data() + items[f].fileOffset;
    std::copy(data.begin(), data.end(), place);
    // Versions 5 and 6 start the key at the file's own length, so a file of 14 bytes begins with
    // key[2] wherever it lies. The older ones start at its offset in the archive.
    Scramble(place, data.size(), choice.key, s.keyBySize ? data.size() : items[f].fileOffset);
  }
  return out;
}

namespace {

std::string RandomName(std::mt19937& random) {
  static const char kAscii[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
  static const uint8_t kLeads[] = {0x82, 0x83, 0x88, 0x8B, 0x90, 0x95, 0x9F, 0xE0, 0xE4, 0xEA};
  std::string name;
  const int length = 1 + static_cast<int>(random() % 12);
  for (int i = 0; i < length; ++i) {
    if (random() % 3 == 0) {
      name += static_cast<char>(kLeads[random() % sizeof kLeads]);
      // Trail bytes 0x40-0xFC but 0x7F, among them '\' (0x5C) and 'a'-'z',
      // which belong to the character.
      uint8_t trail = static_cast<uint8_t>(0x40 + random() % (0xFD - 0x40));
      // The one value that is no valid partner is replaced by the backslash, which makes that
      // awkward case come up more often.
      if (trail == 0x7F) trail = 0x5C;
      name += static_cast<char>(trail);
    } else {
      // The size of the array counts its closing zero, which must not end up in a name.
      name += kAscii[random() % (sizeof kAscii - 1)];
    }
  }
  static const char* const kExtensions[] = {"", ".txt", ".jpg", ".png", ".wav", ".ogg", ".mp3"};
  return name + kExtensions[random() % 7];
}

uint64_t RandomTime(std::mt19937& random) {
  // Anywhere from 1980 to 2040 in 100 ns ticks since 1601.
  const uint64_t from = 0x01A8E79FE1D58000ull, span = 0x0070000000000000ull / 0x100;
  // The time is drawn in steps of 0x100 and the low byte separately, so every bit can vary while
  // the result stays inside the span.
  return from + ((uint64_t{random()} << 32 | random()) % span) * 0x100 + random() % 0x100;
}

}  // namespace

LayoutNode RandomLayoutTree(std::mt19937& random, int entries) {
  // First who goes where: each entry joins a directory made before it.
  struct Flat {
    int parent, depth;
    bool directory;
  };
  std::vector<Flat> flat;
  // The value -1 stands for the root, which is not one of the counted entries.
  std::vector<int> directories{-1};
  int fileCount = 0;
  for (int e = 0; e < entries; ++e) {
    const int parent = directories[random() % directories.size()];
    const int depth = parent < 0 ? 1 : flat[parent].depth + 1;
    const bool last = e + 1 == entries;
    // Directories stop at depth 3, so nothing lies deeper than 4. The last entry is forced to be a
    // file if there is none yet, so a tree with at least one entry holds at least one file.
    const bool directory = depth < 4 && random() % 6 == 0 && !(last && fileCount == 0);
    flat.push_back({parent, depth, directory});
    if (directory) {
      directories.push_back(e);
    } else {
      ++fileCount;
    }
  }
  std::function<void(LayoutNode&, int)> fill = [&](LayoutNode& node, int self) {
    // Names are compared by search key within one directory, so "Ab" and "aB" count as the same
    // and the second is drawn again. A lookup could not tell them apart.
    std::set<std::vector<uint8_t>> taken;
    for (int e = 0; e < entries; ++e) {
      if (flat[e].parent != self) continue;
      LayoutNode child;
      child.directory = flat[e].directory;
      do child.name = RandomName(random);
      while (!taken.insert(SearchKeyOf(child.name)).second);
      for (uint64_t& t : child.times) t = RandomTime(random);
      if (!child.directory) {
        // About a quarter of the files have 0 to 15 bytes, around the length of the 12-byte key,
        // and the rest up to 2999.
        child.data.resize(random() % 4 == 0 ? random() % 16 : random() % 3000);
        const bool text = random() % 2 == 0;
        for (uint8_t& b : child.data) b = static_cast<uint8_t>(text ? 0x20 + random() % 0x60 : random());
      }
      fill(child, e);
      node.children.push_back(std::move(child));
    }
  };
  LayoutNode root;
  root.directory = true;
  fill(root, -1);
  return root;
}

// The pointers lead into the given tree, which must outlive the list and stay unchanged.
// Directories appear only as prefixes, so an empty one leaves no trace.
std::vector<std::pair<std::string, const LayoutNode*>> LayoutFiles(const LayoutNode& root) {
  std::vector<std::pair<std::string, const LayoutNode*>> out;
  std::function<void(const LayoutNode&, const std::string&)> walk = [&](const LayoutNode& node,
                                                                       const std::string& prefix) {
    for (const LayoutNode& child : node.children) {
      const std::string path = prefix + child.name;
      if (child.directory) {
        // The result looks like "data\a.txt". A name may itself hold the backslash byte as half of
        // a character, so a path cannot be split at every such byte.
        walk(child, path + "\\");
      } else {
        out.emplace_back(path, &child);
      }
    }
  };
  walk(root, "");
  return out;
}

}  // namespace tategaki::test
