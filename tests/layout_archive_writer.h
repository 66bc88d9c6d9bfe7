// A second archiver, for tests only: it writes the archive format from the
// format's own tables, with none of tools/archive_writer's code, and lays
// the archive out in the other ways the format allows. The head block sits
// first, last or between two runs of data; name entries, the two tables and
// each file's data are aligned to 1, 4, 8 or 16 bytes (zero bytes between);
// the name table is in random order, the root's own FileEntry may come last,
// the file table holds each directory's children depth first and the
// directory table is shuffled behind the root's entry, and either table may
// come first. Readers must open every one of these; they promise nothing of
// our own archiver's layout.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tategaki::test {

struct LayoutNode {
  std::string name;  // Shift-JIS, kept byte for byte
  bool directory = false;
  std::vector<uint8_t> data;
  std::vector<LayoutNode> children;
  std::array<uint64_t, 3> times{};  // creation, last access, last write (FILETIME)
};

enum class HeadPlace { kFirst, kBetween, kLast };

struct LayoutChoice {
  uint16_t version = 5;
  std::array<uint8_t, 12> key{};
  HeadPlace head = HeadPlace::kLast;
  uint32_t align = 4;  // 1, 4, 8 or 16
  uint32_t seed = 0;   // the orders the format leaves free
};

std::vector<uint8_t> WriteLayoutArchive(const LayoutNode& root, const LayoutChoice& choice);

// A tree of `entries` files and directories (at least one file), nested up
// to four deep, with ASCII and Shift-JIS names unique within their
// directory as the archive compares them, random timestamps and contents.
LayoutNode RandomLayoutTree(std::mt19937& random, int entries);

// Every file of the tree as (path with '\\' between components, contents).
std::vector<std::pair<std::string, const LayoutNode*>> LayoutFiles(const LayoutNode& root);

}  // namespace tategaki::test
