// Archives scrambled by another archiver's key: the key read off the
// archive's own structure, for every layout version, stored and compressed,
// under random keys and key strings; and never a wrong key.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "platform/files/archive.h"
#include "platform/files/archive_format.h"
#include "platform/files/archive_key_recovery.h"
#include "platform/files/file_reader.h"
#include "tests/archive_fixture.h"
#include "tests/layout_archive_writer.h"
#include "tests/test_support.h"
#include "tools/archive_writer.h"
#include "tools/pack_files.h"

namespace tategaki {
namespace {

ArchiveNode File(std::string name, std::string contents, uint64_t time) {
  ArchiveNode node;
  node.name = std::move(name);
  node.data.assign(contents.begin(), contents.end());
  node.lastWriteTime = time;
  return node;
}

// A small game's data as another archiver would pack it: real timestamps,
// a script that compresses, a picture that does not, a folder.
ArchiveNode Game(std::mt19937& random) {
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string script;
  for (int i = 0; i < 200; ++i) script += "\x82\xa0\x82\xa2[bg0" + std::to_string(i % 7) + ".jpg]\r\n";
  const uint64_t time = 0x01D9000000000000ull + (random() & 0xFFFFFFFFull) * 1000;
  ArchiveNode system;
  system.name = "system";
  system.directory = true;
  system.lastWriteTime = time;
  system.children = {File("fill_black.png", std::string(500, '\0'), time + 7)};
  ArchiveNode root;
  root.directory = true;
  root.children = {File("000_0001.txt", script, time + 1), File("bg01.jpg", noise, time + 2), system};
  return root;
}

ArchiveKey RandomKey(std::mt19937& random) {
  ArchiveKey key;
  for (uint8_t& b : key) b = static_cast<uint8_t>(random());
  return key;
}

TEST(ArchiveKeyRecovery, AnyKeyIsReadOffTheArchiveInEveryVersionStoredAndCompressed) {
  std::mt19937 random(11);
  for (uint16_t version = 0; version <= 6; ++version) {
    for (bool compress : {false, true}) {
      for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("version " + std::to_string(version) + (compress ? " compressed" : " stored") + " round " +
                     std::to_string(round));
        const ArchiveNode game = Game(random);
        PackOptions options{.version = version, .compress = compress};
        // Half the archives are scrambled by 12 key bytes outright, half by
        // our own transform of a random key string.
        if (round % 2 == 0) {
          options.key = RandomKey(random);
        } else {
          options.keyString = std::to_string(random());
        }
        const ArchiveKey key = options.key ? *options.key : BuildArchiveKey(options.keyString);
        std::vector<uint8_t> bytes = BuildArchive(game, options);
        // Some archivers leave bytes after the head block, so its size is
        // not simply what follows its start: the key must come from the
        // tables alone.
        if (round >= 4) bytes.resize(bytes.size() + 1 + random() % 40, static_cast<uint8_t>(random()));
        std::string why;
        const auto archive = Archive::Open(std::make_unique<MemoryByteSource>(bytes), &why);
        ASSERT_TRUE(archive) << why;
        ASSERT_TRUE(archive->RecoveredKey());
        EXPECT_EQ(KeyToHex(*archive->RecoveredKey()), KeyToHex(key));
        const auto entry = archive->FindFile("SYSTEM\\fill_black.png");
        ASSERT_TRUE(entry);
        const auto contents = archive->ReadAll(*entry);
        ASSERT_TRUE(contents);
        EXPECT_EQ(*contents, game.children[2].children[0].data);
        const auto picture = archive->FindFile("bg01.jpg");
        ASSERT_TRUE(picture);
        EXPECT_EQ(archive->ReadAll(*picture), game.children[1].data);
      }
    }
  }
}

// The second writer's archives: the head block first, between two runs of
// data or last, name entries and tables aligned to 1, 4, 8 or 16 bytes,
// entries in orders of its own, 1 to 200 entries in nested directories with
// Shift-JIS names and random timestamps. Every one opens with the true key,
// and every file reads back.
TEST(ArchiveKeyRecovery, EveryLegalLayoutOpensWithTheTrueKey) {
  std::mt19937 random(31);
  for (uint16_t version = 0; version <= 6; ++version) {
    for (const test::HeadPlace head : {test::HeadPlace::kFirst, test::HeadPlace::kBetween, test::HeadPlace::kLast}) {
      for (const uint32_t align : {1u, 4u, 8u, 16u}) {
        for (int round = 0; round < 4; ++round) {
          const int entries = round == 0 ? 1 + static_cast<int>(random() % 3) : 1 + static_cast<int>(random() % 200);
          const test::LayoutNode tree = test::RandomLayoutTree(random, entries);
          test::LayoutChoice choice{.version = version, .head = head, .align = align, .seed = static_cast<uint32_t>(random())};
          for (uint8_t& b : choice.key) b = static_cast<uint8_t>(random());
          SCOPED_TRACE("version " + std::to_string(version) + " head " + std::to_string(static_cast<int>(head)) +
                       " align " + std::to_string(align) + " entries " + std::to_string(entries) + " key " +
                       KeyToHex(choice.key));
          std::string why;
          const auto archive =
              Archive::Open(std::make_unique<MemoryByteSource>(test::WriteLayoutArchive(tree, choice)), &why);
          ASSERT_TRUE(archive) << why;
          ASSERT_TRUE(archive->RecoveredKey());
          ASSERT_EQ(KeyToHex(*archive->RecoveredKey()), KeyToHex(choice.key));
          for (const auto& [path, node] : test::LayoutFiles(tree)) {
            const auto entry = archive->FindFile(path);
            ASSERT_TRUE(entry) << path;
            EXPECT_EQ(archive->ReadAll(*entry), node->data) << path;
          }
        }
      }
    }
  }
}

TEST(ArchiveKeyRecovery, TheGameReadsAnArchiveUnderAForeignKeyAndLogsTheKeyOnce) {
  std::mt19937 random(5);
  const ArchiveNode game = Game(random);
  const ArchiveKey key = RandomKey(random);
  test::TempDir dir;
  dir.Write("data.dxa", BuildArchive(game, {.version = 5, .key = key}));
  KitLog log;
  FileReader reader(log, dir.path());
  for (int i = 0; i < 3; ++i) {
    const auto script = reader.ReadWholeFile("data/000_0001.txt");
    ASSERT_TRUE(script);
    EXPECT_EQ(*script, game.children[0].data);
  }
  int recovered = 0;
  for (const std::string& line : log.Lines()) recovered += line.find("archive key recovered") != std::string::npos;
  EXPECT_EQ(recovered, 1) << "once per archive";

  // The archiver reads it too: extract and key.
  test::TempDir out;
  const ExtractReport report = ExtractArchive(dir.path() + "/data.dxa", out.path());
  EXPECT_EQ(report.written, 3);
  EXPECT_TRUE(report.failures.empty());
}

TEST(ArchiveKeyRecovery, ADamagedArchiveIsNeverReadWithAWrongKey) {
  std::mt19937 random(17);
  int opened = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    const ArchiveKey key = RandomKey(random);
    std::vector<uint8_t> bytes =
        BuildArchive(Game(random), {.version = static_cast<uint16_t>(round % 7), .compress = round % 2 == 0, .key = key});
    // A few bytes damaged anywhere, the head block included.
    for (int hits = 1 + static_cast<int>(random() % 4); hits > 0; --hits) {
      bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    }
    std::string why;
    const auto archive = Archive::Open(std::make_unique<MemoryByteSource>(bytes), &why);
    if (!archive) {
      ++refused;
      EXPECT_FALSE(why.empty());
      continue;
    }
    ++opened;
    if (archive->RecoveredKey()) {
      EXPECT_EQ(KeyToHex(*archive->RecoveredKey()), KeyToHex(key)) << "round " << round;
    }
  }
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

TEST(ArchiveKeyRecovery, AFileThatIsNoArchiveIsPassedOverWithALogLine) {
  std::mt19937 random(23);
  std::string junk(4000, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  test::TempDir dir;
  dir.Write("data.dxa", junk);
  dir.Write("data/000_0001.txt", "loose");
  KitLog log;
  FileReader reader(log, dir.path());
  const auto script = reader.ReadWholeFile("data/000_0001.txt");
  ASSERT_TRUE(script);
  EXPECT_EQ(std::string(script->begin(), script->end()), "loose") << "the invalid archive counts as absent";
  reader.ReadWholeFile("data/000_0001.txt");
  int passedOver = 0;
  for (const std::string& line : log.Lines()) passedOver += line.find("archive passed over") != std::string::npos;
  EXPECT_EQ(passedOver, 1);
}

// Many file entries naming one long name: each name is checked once, so
// the work grows with the archive, not with entries times name length.
TEST(ArchiveKeyRecovery, WorkStaysInProportionToACraftedArchive) {
  const ArchiveKey key{0x91, 0x3c, 0x5e, 0x07, 0xd2, 0x48, 0xaf, 0x16, 0x6b, 0xe3, 0x20, 0x7d};
  for (const uint64_t headBytes : {uint64_t{64} << 10, uint64_t{256} << 10, uint64_t{1} << 20}) {
    SCOPED_TRACE(headBytes);
    const std::vector<uint8_t> bytes = test::BuildRepeatedNameArchive(headBytes, key);
    MemoryByteSource source(bytes);
    const KeyRecovery recovery = RecoverArchiveKey(source);
    ASSERT_TRUE(recovery.key) << recovery.why;
    EXPECT_EQ(*recovery.key, key);
    EXPECT_LE(recovery.work, 64 * bytes.size());
  }
}

// An archive that could keep the checks busy for minutes is given up
// within a bound set by its size.
TEST(ArchiveKeyRecovery, TheWorkIsBoundedByTheFileSize) {
  std::mt19937 random(5);
  std::vector<uint8_t> junk(1 << 20);
  for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
  MemoryByteSource source(junk);
  const KeyRecovery recovery = RecoverArchiveKey(source);
  EXPECT_FALSE(recovery.key);
  EXPECT_LE(recovery.work, 128 * junk.size() + (64u << 20));
}

// A long search says how far it is, every few megabytes of work, so that
// the window can stay alive; a caller that throws stops it there. The
// game's reader tells only the thread that asked, naming the archive.
TEST(ArchiveKeyRecovery, ALongSearchReportsItsProgressAndCanBeStopped) {
  const ArchiveKey key{0x91, 0x3c, 0x5e, 0x07, 0xd2, 0x48, 0xaf, 0x16, 0x6b, 0xe3, 0x20, 0x7d};
  const std::vector<uint8_t> archive = test::BuildRepeatedNameArchive(uint64_t{4} << 20, key);
  MemoryByteSource source(archive);
  std::vector<double> spent;
  const KeyRecovery recovery = RecoverArchiveKey(source, [&](double share) { spent.push_back(share); });
  EXPECT_TRUE(recovery.key) << recovery.why;
  ASSERT_GE(recovery.work, uint64_t{12} << 20) << "a search long enough to report";
  EXPECT_GE(spent.size(), recovery.work / (4u << 20) - 1) << "work " << recovery.work;
  EXPECT_TRUE(std::is_sorted(spent.begin(), spent.end()));
  EXPECT_GE(spent.front(), 0.0);
  EXPECT_LE(spent.back(), 1.0);

  struct Stop {};
  int calls = 0;
  EXPECT_THROW(RecoverArchiveKey(source,
                                 [&](double) {
                                   if (++calls == 3) throw Stop{};
                                 }),
               Stop);
  EXPECT_EQ(calls, 3);

  test::TempDir dir;
  dir.Write("data.dxa", archive);
  KitLog log;
  std::vector<std::string> told;
  FileReader reader(log, dir.path());
  reader.SetLongWorkHook([&](std::string_view what, double) { told.emplace_back(what); });
  std::thread other([&] { reader.SizeByPath("data/000_0001.txt"); });
  other.join();
  EXPECT_TRUE(told.empty()) << "another thread's search is not told";
  FileReader again(log, dir.path());
  again.SetLongWorkHook([&](std::string_view what, double) { told.emplace_back(what); });
  EXPECT_LT(again.SizeByPath("data/000_0001.txt"), 0);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), "data.dxa");
}

// Two trees in one head block, each holding under its own key with as
// many entries: the archive does not tell which is its key, and none is
// taken. Either tree alone is found.
TEST(ArchiveKeyRecovery, AnArchiveThatHoldsAsWellUnderTwoKeysHasNone) {
  const ArchiveKey key{0x91, 0x3c, 0x5e, 0x07, 0xd2, 0x48, 0xaf, 0x16, 0x6b, 0xe3, 0x20, 0x7d};
  ArchiveKey other{};
  const std::vector<uint8_t> tied = test::BuildTiedArchive(key, other);
  {
    MemoryByteSource source(tied);
    EXPECT_TRUE(ArchiveHoldsUnderKey(source, key));
    EXPECT_TRUE(ArchiveHoldsUnderKey(source, other)) << "the fixture's second tree";
    const KeyRecovery recovery = RecoverArchiveKey(source);
    EXPECT_FALSE(recovery.key) << KeyToHex(*recovery.key);
    EXPECT_EQ(recovery.why, "its structure holds as well under more than one key");
  }
  // The second tree's root given a parent: the first alone holds.
  std::vector<uint8_t> one = tied;
  const ArchiveLayout layout = LayoutForVersion(5);
  const uint64_t second = (64 + 4 * layout.fileEntrySize + 31) / 32 * 32 + 16;
  one[layout.headerSize + 1 + second + 4] ^= 0x01;
  MemoryByteSource source(one);
  EXPECT_FALSE(ArchiveHoldsUnderKey(source, other));
  const KeyRecovery recovery = RecoverArchiveKey(source);
  ASSERT_TRUE(recovery.key) << recovery.why;
  EXPECT_EQ(*recovery.key, key);
}

TEST(ArchiveKeyRecovery, KeysInHex) {
  const ArchiveKey key{0x00, 0x01, 0x7f, 0x80, 0xff, 0xaa, 0x55, 0x10, 0x20, 0x30, 0x40, 0x50};
  EXPECT_EQ(KeyToHex(key), "00017f80ffaa551020304050");
  EXPECT_EQ(KeyFromHex("00017F80FFAA551020304050"), key);
  for (const char* bad : {"", "00017f80ffaa5510203040", "00017f80ffaa55102030405g", "00017f80ffaa5510203040500"}) {
    EXPECT_FALSE(KeyFromHex(bad)) << bad;
  }
}

}  // namespace
}  // namespace tategaki
