/*
 * Builds a whole archive in memory from a tree of nodes: the header, then the file data, then one
 * block with the name, file and directory tables. A first pass over the tree fixes each entry's
 * offset, so that the tables can later refer to each other in any direction; the data is then
 * packed and scrambled, the tables are filled in, and the header comes last because it records
 * where everything landed. Each file's data, the table block and the header are scrambled
 * separately with the same key. An unknown version, an unusable name or too large a result throws
 * PackError.
 */
#include "tools/archive_writer.h"

#include <deque>
#include <limits>

#include "platform/files/archive_format.h"
#include "platform/messages/messages.h"
#include "platform/files/archive_key.h"
#include "platform/files/cp932.h"

namespace tategaki {
namespace {

// Writes the low `width` bytes, lowest first: 932 (0x3A4) in four bytes becomes A4 03 00 00. The
// caller must have sized `out` already, and higher bytes are dropped, which is why BuildArchive
// checks its total size against the field width.
void Put(std::vector<uint8_t>& out, uint64_t offset, uint64_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Where each node ended up while the tables are laid out.
struct Placed {
  // Points into the caller's tree, which has to stay unchanged while the archive is built.
  const ArchiveNode* node;
  // Counted from the start of the file table, as is firstChildOffset; the two directory offsets
  // count from the start of the directory table.
  uint64_t fileEntryOffset;
  uint64_t directoryOffset = 0;      // directories
  uint64_t parentDirectoryOffset = kArchiveNoDirectory;
  uint64_t firstChildOffset = 0;
  // dataAddress counts from the end of the header. dataSize is always the unpacked size, even when
  // the packed form is stored.
  uint64_t dataAddress = 0, dataSize = 0, packedSize = 0;
};

// True when a separator byte stands on its own in `name`: the second byte
// of a two-byte character ("ソ" is 0x83 0x5C) is part of the character.
bool HoldsSeparator(const std::string& name, DoubleByteRule rule) {
  for (size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<uint8_t>(name[i]);
    if (BeginsTwoByteCharacter(b, rule)) {
      // Steps over the second byte unseen. A lead byte that ends the name just ends the loop.
      ++i;
    } else if (b == '\\' || b == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<uint8_t> BuildArchive(const ArchiveNode& root, const PackOptions& options) {
  if (!IsKnownArchiveVersion(options.version)) throw PackError(_("unknown archive version"));
  const ArchiveLayout layout = LayoutForVersion(options.version);
  const uint64_t fieldLimit = layout.fieldWidth == 8 ? std::numeric_limits<uint64_t>::max()
                                                     : std::numeric_limits<uint32_t>::max();
  // The names must be split into characters by the rule that belongs to the code page the header
  // declares; layouts without that field use the Shift-JIS rule.
  const DoubleByteRule rule = layout.hasCodePage ? RuleForCodePage(932) : DoubleByteRule::kShiftJis;
  // A ready-made key takes precedence, and keyString is then not looked at.
  const ArchiveKey archiveKey = options.key ? *options.key : BuildArchiveKey(options.keyString);

  // File table order: the root's own entry, then each directory's children
  // together, directories taken breadth first; the directory table follows
  // the same order, so the root's DirectoryEntry sits at offset 0.
  std::vector<Placed> placed{{&root, 0}};
  // Holds indices, not pointers, because `placed` may move its elements each time it grows.
  std::deque<size_t> directories{0};
  std::vector<size_t> directoryOrder;
  uint64_t nextFileEntry = layout.fileEntrySize;
  while (!directories.empty()) {
    const size_t index = directories.front();
    directories.pop_front();
    placed[index].directoryOffset = directoryOrder.size() * layout.directoryEntrySize;
    directoryOrder.push_back(index);
    // All children are appended before another directory is taken, so this offset and a count are
    // enough to find them. With a root holding a, folder d and c, and d holding b, the entries are
    // root 0, a 1, d 2, c 3, b 4, and d's first child is entry 4.
    placed[index].firstChildOffset = nextFileEntry;
    for (const ArchiveNode& child : placed[index].node->children) {
      if (child.name.empty() || HoldsSeparator(child.name, rule)) {
        throw PackError(Format(_("a name in the archive cannot be empty or hold a separator: %s"),
                               Cp932ToUtf8(child.name)));
      }
      Placed entry{&child, nextFileEntry};
      entry.parentDirectoryOffset = placed[index].directoryOffset;
      nextFileEntry += layout.fileEntrySize;
      placed.push_back(entry);
      if (child.directory) directories.push_back(placed.size() - 1);
    }
  }
  // Data, in file table order.
  std::vector<uint8_t> data;
  for (Placed& entry : placed) {
    if (entry.node->directory) continue;
    const auto& contents = entry.node->data;
    entry.dataAddress = data.size();
    entry.dataSize = contents.size();
    // The layout's mark for data stored unpacked; it stays unless packing pays off below.
    entry.packedSize = layout.NoPackValue();
    std::vector<uint8_t> stored(contents);
    if (layout.hasPackedSize && options.compress && contents.size() >= 16 &&
        contents.size() <= std::numeric_limits<uint32_t>::max()) {
      std::vector<uint8_t> block = MakePackedBlock(contents, LzLevel(options.level));
      // Kept only when strictly shorter: a block as long as the contents would save nothing and
      // still have to be unpacked.
      if (block.size() < contents.size()) {
        entry.packedSize = block.size();
        stored = std::move(block);
      }
    }
    const uint64_t fileOffset = layout.headerSize + entry.dataAddress;
    // Scrambling follows packing, so a reader has to undo it first. The key position is either the
    // unpacked size or the place in the finished archive, so in the second case moving a file's
    // data changes its stored bytes.
    Scramble(stored, archiveKey, layout.keyBySize ? entry.dataSize : fileOffset);
    data.insert(data.end(), stored.begin(), stored.end());
  }

  // The name table: one NameEntry per FileEntry, each 4-byte aligned.
  std::vector<uint8_t> head;
  std::vector<uint64_t> nameAddress(placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    // The root's own name is not stored; its entry gets an empty one.
    const std::string& name = placed[i].node == &root ? std::string() : placed[i].node->name;
    if (name.size() > 1024) throw PackError(Format(_("name too long: %s"), name));
    const SearchKey key = MakeSearchKey(name, rule);
    // Taken before the entry's first byte is added, and counted from the start of the table block.
    nameAddress[i] = head.size();
    head.push_back(static_cast<uint8_t>(key.units));
    head.push_back(static_cast<uint8_t>(key.units >> 8));
    head.push_back(static_cast<uint8_t>(key.parity));
    head.push_back(static_cast<uint8_t>(key.parity >> 8));
    head.insert(head.end(), key.bytes.begin(), key.bytes.end());
    head.insert(head.end(), name.begin(), name.end());
    head.push_back(0);
    // Rounds up to a multiple of four with zeros: 13 bytes become 16, while 12 stay 12.
    head.resize((head.size() + 3) / 4 * 4, 0);
  }

  // The file table.
  const uint64_t fileTableStart = head.size();
  const uint32_t width = layout.fieldWidth;
  head.resize(fileTableStart + placed.size() * layout.fileEntrySize, 0);
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& entry = placed[i];
    const uint64_t at = fileTableStart + entry.fileEntryOffset;
    const bool isDirectory = entry.node->directory || entry.node == &root;
    Put(head, at, nameAddress[i], width);
    Put(head, at + layout.attributesAt, isDirectory ? kDirectoryAttribute : 0x20, width);
    for (int t = 0; t < 3; ++t) Put(head, at + layout.timesAt + 8 * t, entry.node->lastWriteTime, 8);
    // One field with two meanings: for a directory its place in the directory table, for a file
    // its place in the data.
    Put(head, at + layout.dataAddressAt, isDirectory ? entry.directoryOffset : entry.dataAddress, width);
    Put(head, at + layout.dataSizeAt, entry.dataSize, width);
    if (layout.hasPackedSize) {
      Put(head, at + layout.packedSizeAt, isDirectory ? layout.NoPackValue() : entry.packedSize, width);
    }
  }

  // The directory table.
  const uint64_t directoryTableStart = head.size();
  head.resize(directoryTableStart + directoryOrder.size() * layout.directoryEntrySize, 0);
  for (size_t d = 0; d < directoryOrder.size(); ++d) {
    const Placed& entry = placed[directoryOrder[d]];
    const uint64_t at = directoryTableStart + entry.directoryOffset;
    const uint64_t parent = entry.node == &root ? layout.NoPackValue() : entry.parentDirectoryOffset;
    Put(head, at, entry.fileEntryOffset, width);
    Put(head, at + width, parent, width);
    Put(head, at + 2 * width, entry.node->children.size(), width);
    // An empty directory's computed offset would be that of the next directory's first child, or
    // the table's end, so 0 is written instead.
    Put(head, at + 3 * width, entry.node->children.empty() ? 0 : entry.firstChildOffset, width);
  }

  const uint64_t dataStart = layout.headerSize;
  const uint64_t headStart = dataStart + data.size();
  // The first sum is the length of the finished archive, so it bounds the offsets in it. The table
  // block has its own limit because the header gives its size four bytes in every layout.
  if (headStart + head.size() > fieldLimit || head.size() > std::numeric_limits<uint32_t>::max()) {
    throw PackError(Format(_("the files are too large for archive version %u"),
                           static_cast<unsigned>(options.version)));
  }
  // Only after the last Put into the tables, as later writes would land unscrambled among
  // scrambled bytes.
  Scramble(head, archiveKey, layout.keyBySize ? 0 : headStart);

  std::vector<uint8_t> archive(layout.headerSize, 0);
  Put(archive, 0, kArchiveMagic, 2);
  Put(archive, 2, options.version, 2);
  Put(archive, 4, head.size(), 4);
  Put(archive, layout.dataStartAt, dataStart, width);
  Put(archive, layout.nameTableStartAt, headStart, width);
  Put(archive, layout.fileTableStartAt, fileTableStart, width);
  Put(archive, layout.directoryTableStartAt, directoryTableStart, width);
  if (layout.hasCodePage) Put(archive, layout.codePageAt, 932, 4);
  // Done before the other parts are appended, since they are scrambled already and a second pass
  // would garble them.
  Scramble(archive, archiveKey, 0);
  // Data before tables, as dataStart and headStart in the header promise.
  archive.insert(archive.end(), data.begin(), data.end());
  archive.insert(archive.end(), head.begin(), head.end());
  return archive;
}

}  // namespace tategaki
