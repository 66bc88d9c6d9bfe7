// The archive reader against archives written byte by byte: every version's
// layout, names, scrambling, compressed entries, and damaged archives.
#include <gtest/gtest.h>

#include "platform/files/archive.h"
#include "platform/files/archive_key.h"
#include "tests/archive_fixture.h"

namespace tategaki {
namespace {

std::unique_ptr<Archive> OpenBytes(const std::vector<uint8_t>& bytes) {
  return Archive::Open(std::make_unique<MemoryByteSource>(bytes));
}

std::string Contents(const Archive& archive, std::string_view path) {
  const auto entry = archive.FindFile(path);
  if (!entry) return "<not found>";
  const auto bytes = archive.ReadAll(*entry);
  if (!bytes) return "<unreadable>";
  return std::string(bytes->begin(), bytes->end());
}

TEST(ArchiveReader, ReadsEveryVersionScrambledOrPlain) {
  for (uint16_t version = 0; version <= 6; ++version) {
    for (bool scrambled : {true, false}) {
      SCOPED_TRACE("version " + std::to_string(version) + (scrambled ? " scrambled" : " plain"));
      const auto fixture = test::BuildFixtureArchive({.version = version, .scrambled = scrambled});
      const auto archive = OpenBytes(fixture.bytes);
      ASSERT_TRUE(archive);
      EXPECT_FALSE(archive->RecoveredKey()) << "opened with the engine's own key, not one read off the archive";
      EXPECT_EQ(archive->Version(), version);
      EXPECT_EQ(Contents(*archive, "Read.me"), "plain");
      EXPECT_EQ(Contents(*archive, "sys\\bg01.jpg"), "picture");
      EXPECT_EQ(Contents(*archive, "pack.txt"), test::kPackedContents);
      EXPECT_EQ(archive->FindFile("pack.txt")->compressed, version >= 2);
    }
  }
}

// The key's transform pinned byte by byte, worked out by hand for key
// strings whose bytes differ, where a fill of one value would hide a wrong
// rotation: a string of 12 bytes is taken whole, a shorter one repeated.
TEST(ArchiveKey, KeyStringsGiveTheBytesWorkedOutByHand) {
  struct Case {
    const char* keyString;
    ArchiveKey key;
  };
  const Case cases[] = {
      // 0x30 ... 0x39, 'a', 'b': ~0x30; swap 0x31; 0x32 ^ 0x8A; ~swap 0x33; 0011 0100 rotated left by 3;
      // 0x35 ^ 0x5D; ~(0011 0110 rotated left by 1); swap (0x37 ^ 0x3C); 0011 1000 rotated left by 6,
      // ^ 0xE1; ~0x39 ^ 0x27; 0110 0001 rotated left by 5; swap 0x62 ^ 0x96.
      {"0123456789ab", {0xCF, 0x13, 0xB8, 0xCC, 0xA1, 0x68, 0x93, 0xB0, 0xEF, 0xE1, 0x2C, 0xB0}},
      // "ABABABABABAB": ~0x41; swap 0x42; 0x41 ^ 0x8A; ~swap 0x42; 0100 0001 rotated left by 3;
      // 0x42 ^ 0x5D; ~(0x41 rotated left by 1); swap (0x42 ^ 0x3C); 0x41 rotated left by 6, ^ 0xE1;
      // ~0x42 ^ 0x27; 0x41 rotated left by 5; swap 0x42 ^ 0x96.
      {"AB", {0xBE, 0x24, 0xCB, 0xDB, 0x0A, 0x1F, 0x7D, 0xE7, 0xB1, 0x9A, 0x28, 0xB2}},
      // No key string: twelve bytes of 0xAA (see the archive fixture).
      {"", {0x55, 0xAA, 0x20, 0x55, 0x55, 0xF7, 0xAA, 0x69, 0x4B, 0x72, 0x55, 0x3C}},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildArchiveKey(c.keyString), c.key) << '"' << c.keyString << '"';
}

TEST(ArchiveReader, FindsNamesByTheNameRule) {
  const auto archive = OpenBytes(test::BuildFixtureArchive({}).bytes);
  ASSERT_TRUE(archive);
  struct Case {
    const char* path;
    bool found;
  };
  const Case cases[] = {
      {"READ.ME", true},           {"read.me", true},         {"Read.Me", true},
      {"SYS/BG01.JPG", true},      {"Sys\\Bg01.Jpg", true},   {"\\sys\\bg01.jpg", true},
      {"sys/../Read.me", false},   {"sys", false},            {"sys/", false},
      {"bg01.jpg", false},         {"sys/pack.txt", false},   {"Read.m", false},
      {"Read.mee", false},         {"", false},               {"nosuch/bg01.jpg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(archive->FindFile(c.path).has_value(), c.found) << c.path;
}

TEST(ArchiveReader, TwoByteCharactersFollowTheCodePage) {
  // 0xA4 begins a two-byte character under code page 936 but is a single
  // half-width character under 932, so the 'a' after it is upper-cased only
  // under 932.
  struct Case {
    uint16_t version;
    uint32_t codePage, nameRuleFlag;
    const char* storedKey;
    const char* lookedUp;
    bool found;
  };
  const Case cases[] = {
      {6, 936, 0, "\xA4" "a", "\xA4" "a", true},  {6, 936, 0, "\xA4" "a", "\xA4" "A", false},
      {5, 949, 0, "\xA4" "a", "\xA4" "A", false}, {6, 932, 0, "\xA4" "A", "\xA4" "a", true},
      {6, 936, 1, "\xA4" "A", "\xA4" "a", true},  {6, 1252, 0, "\xA4" "A", "\xA4" "a", true},
      {3, 936, 0, "\xA4" "A", "\xA4" "a", true},  // no code page before version 4
      {6, 932, 0, "\x8A\x5C", "\x8A\x5C", true},  // a '\\' partner is no separator
  };
  for (const Case& c : cases) {
    const auto archive = OpenBytes(test::BuildFixtureArchive({.version = c.version,
                                                              .codePage = c.codePage,
                                                              .nameRuleFlag = c.nameRuleFlag,
                                                              .firstName = c.storedKey,
                                                              .firstKey = c.storedKey})
                                       .bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->FindFile(c.lookedUp).has_value(), c.found)
        << "version " << c.version << " code page " << c.codePage;
  }
}

TEST(ArchiveReader, SearchKeysPadToWholeUnits) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t units, parity;
  };
  const Case cases[] = {
      {"", {0, 0, 0, 0}, 1, 0},
      {"a", {'A', 0, 0, 0}, 1, 'A'},
      {"abc", {'A', 'B', 'C', 0}, 1, 'A' + 'B' + 'C'},
      {"abcd", {'A', 'B', 'C', 'D', 0, 0, 0, 0}, 2, 'A' + 'B' + 'C' + 'D'},
      {"bg01.jpg", {'B', 'G', '0', '1', '.', 'J', 'P', 'G', 0, 0, 0, 0}, 3, 505},
      {"x/y", {'X', 0, 0, 0}, 1, 'X'},
      {"\x82\xa0z", {0x82, 0xA0, 'Z', 0}, 1, 0x82 + 0xA0 + 'Z'},
      {"\x83\x61", {0x83, 0x61, 0, 0}, 1, 0x83 + 0x61},  // the partner 'a' is not upper-cased
  };
  for (const Case& c : cases) {
    const SearchKey key = MakeSearchKey(c.name, DoubleByteRule::kShiftJis);
    EXPECT_EQ(key.bytes, c.bytes) << c.name;
    EXPECT_EQ(key.units, c.units) << c.name;
    EXPECT_EQ(key.parity, c.parity) << c.name;
  }
}

TEST(ArchiveReader, RejectsWhatIsNotAnArchive) {
  auto fixture = test::BuildFixtureArchive({.scrambled = false});
  EXPECT_TRUE(OpenBytes(fixture.bytes));
  auto wrongMagic = fixture;
  wrongMagic.Patch(0, 'D' | 'Y' << 8, 2);
  EXPECT_FALSE(OpenBytes(wrongMagic.bytes));
  auto newerVersion = fixture;
  newerVersion.Patch(2, 7, 2);
  EXPECT_FALSE(OpenBytes(newerVersion.bytes));
  EXPECT_FALSE(OpenBytes({}));
  EXPECT_FALSE(OpenBytes({'D', 'X', 6, 0}));
}

TEST(ArchiveReader, EveryTruncationFailsCleanly) {
  for (uint16_t version : {uint16_t{3}, uint16_t{6}}) {
    const auto fixture = test::BuildFixtureArchive({.version = version});
    for (size_t length = 0; length < fixture.bytes.size(); ++length) {
      const std::vector<uint8_t> cut(fixture.bytes.begin(), fixture.bytes.begin() + length);
      const auto archive = OpenBytes(cut);
      // The head block is at the end, so no truncated fixture opens.
      EXPECT_FALSE(archive) << "version " << version << " cut at " << length;
    }
  }
}

TEST(ArchiveReader, DamagedTablesAndEntriesFailLikeMissingFiles) {
  using Fixture = test::FixtureArchive;
  struct Case {
    const char* what;
    void (*damage)(Fixture&);
    bool opens;           // the archive still opens
    const char* path;     // ... and this entry then fails to read
  };
  const Case cases[] = {
      {"head block larger than the file",
       [](Fixture& f) { f.Patch(4, 0xFFFFFFF0u, 4); }, false, ""},
      {"head block starting past the end",
       [](Fixture& f) { f.Patch(16, 1u << 30, 8); }, false, ""},
      {"file table outside the head block",
       [](Fixture& f) { f.Patch(24, 1u << 20, 8); }, false, ""},
      {"directory table outside the head block",
       [](Fixture& f) { f.Patch(32, ~uint64_t{0}, 8); }, false, ""},
      {"stored data past the end of the file",
       [](Fixture& f) { f.Patch(f.FileEntryAt(1) + 40, 1u << 20, 8); }, true, "Read.me"},
      {"stored size past the end of the file",
       [](Fixture& f) { f.Patch(f.FileEntryAt(1) + 48, ~uint64_t{0} - 4, 8); }, true, "Read.me"},
      {"decoded size that disagrees with DataSize",
       [](Fixture& f) { f.Patch(f.dataStart + 12, 14, 4); }, true, "pack.txt"},
      {"absurd DataSize for a small block",
       [](Fixture& f) {
         f.Patch(f.FileEntryAt(3) + 48, uint64_t{1} << 40, 8);
         f.Patch(f.dataStart + 12, 0, 4);
       },
       true, "pack.txt"},
      {"block size beyond the stored block",
       [](Fixture& f) { f.Patch(f.dataStart + 16, 99, 4); }, true, "pack.txt"},
      {"match distance before the start of the output",
       [](Fixture& f) { f.Patch(f.dataStart + 12 + 9 + 6, 200, 1); }, true, "pack.txt"},
      {"entry count far beyond the table",
       [](Fixture& f) { f.Patch(f.DirectoryEntryAt(1) + 16, ~uint64_t{0}, 8); }, true,
       "sys/nothing.txt"},
      {"name address outside the head block",
       [](Fixture& f) { f.Patch(f.FileEntryAt(1), ~uint64_t{0} - 1, 8); }, true, "Read.me"},
      {"directory pointing outside the directory table",
       [](Fixture& f) { f.Patch(f.FileEntryAt(2) + 40, 1u << 20, 8); }, true, "sys/bg01.jpg"},
  };
  for (const Case& c : cases) {
    auto fixture = test::BuildFixtureArchive({.version = 6, .scrambled = false});
    c.damage(fixture);
    const auto archive = OpenBytes(fixture.bytes);
    ASSERT_EQ(archive != nullptr, c.opens) << c.what;
    if (!archive) continue;
    const auto entry = archive->FindFile(c.path);
    EXPECT_FALSE(entry && archive->ReadAll(*entry)) << c.what;
    // Listing a damaged archive ends too.
    int files = 0;
    archive->ForEachFile([&files](const std::string&, const ArchiveEntry&) { ++files; });
    EXPECT_LE(files, 16) << c.what;
  }
}

TEST(ArchiveReader, DirectoryLoopsEnd) {
  // sys's entry points back at the root directory: sys/sys/... is endless.
  auto fixture = test::BuildFixtureArchive({.version = 6, .scrambled = false});
  fixture.Patch(fixture.FileEntryAt(2) + 40, 0, 8);
  const auto archive = OpenBytes(fixture.bytes);
  ASSERT_TRUE(archive);
  EXPECT_EQ(Contents(*archive, "sys/sys/sys/Read.me"), "plain");
  std::vector<std::string> paths;
  archive->ForEachFile([&paths](const std::string& path, const ArchiveEntry&) {
    paths.push_back(path);
  });
  EXPECT_EQ(paths.size(), 2u) << "each directory is entered once";
}

TEST(ArchiveReader, StoredReadsAtAnyPositionUnscrambleByVersion) {
  for (uint16_t version : {uint16_t{4}, uint16_t{5}, uint16_t{6}}) {
    const auto archive = OpenBytes(test::BuildFixtureArchive({.version = version}).bytes);
    ASSERT_TRUE(archive);
    const auto entry = archive->FindFile("sys/bg01.jpg");
    ASSERT_TRUE(entry);
    std::vector<uint8_t> middle(3);
    ASSERT_TRUE(archive->ReadStored(*entry, 2, middle));
    EXPECT_EQ(std::string(middle.begin(), middle.end()), "ctu") << version;
    std::vector<uint8_t> tooFar(2);
    EXPECT_FALSE(archive->ReadStored(*entry, 6, tooFar));
  }
}

}  // namespace
}  // namespace tategaki
