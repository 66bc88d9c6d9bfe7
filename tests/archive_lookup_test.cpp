// Opening files by path when archives stand beside directories: which
// archive stands for which directory, loose files, letter case, and the
// limits of the open-file table.
#include <gtest/gtest.h>

#include "platform/files/file_reader.h"
#include "tests/archive_fixture.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

class ArchiveLookupTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  KitLog log;

  std::string ReadAll(FileReader& reader, std::string_view path) {
    const auto bytes = reader.ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<cannot open>";
  }
  bool Logged(std::string_view line) {
    for (const auto& logged : log.Lines()) {
      if (logged == line) return true;
    }
    return false;
  }
};

TEST_F(ArchiveLookupTest, AnArchiveBesideADirectoryStandsForIt) {
  dir.Write("game/data.dxa", test::BuildFixtureArchive({}).bytes);
  FileReader reader(log, dir.path() + "/game");
  EXPECT_EQ(ReadAll(reader, "data/Read.me"), "plain");
  EXPECT_EQ(ReadAll(reader, "DATA\\SYS\\BG01.JPG"), "picture");
  EXPECT_EQ(ReadAll(reader, "data/pack.txt"), test::kPackedContents);
  EXPECT_EQ(reader.SizeByPath("data/sys/bg01.jpg"), 7);
}

TEST_F(ArchiveLookupTest, TheArchiveWinsOverLooseFilesEvenWhenItLacksTheFile) {
  dir.Write("game/data.dxa", test::BuildFixtureArchive({}).bytes);
  dir.Write("game/data/Read.me", "loose");
  dir.Write("game/data/only_loose.txt", "loose");
  dir.Write("game/config.txt", "30\r\n1\r\n");
  FileReader reader(log, dir.path() + "/game");
  EXPECT_EQ(ReadAll(reader, "data/Read.me"), "plain");
  EXPECT_EQ(reader.Open("data/only_loose.txt"), 0);
  EXPECT_TRUE(Logged(kLogEntryNotInArchive));
  EXPECT_EQ(ReadAll(reader, "config.txt"), "30\r\n1\r\n") << "outside the archive's directory";
}

TEST_F(ArchiveLookupTest, ArchiveNamesMatchInAnyLetterCase) {
  for (const char* archiveName : {"data.dxa", "DATA.DXA", "Data.Dxa", "data.DXA"}) {
    test::TempDir game;
    game.Write(archiveName, test::BuildFixtureArchive({}).bytes);
    FileReader reader(log, game.path());
    EXPECT_EQ(ReadAll(reader, "data/Read.me"), "plain") << archiveName;
    EXPECT_EQ(ReadAll(reader, "Data/Read.me"), "plain") << archiveName;
  }
}

TEST_F(ArchiveLookupTest, AnArchiveBesideTheGameDirectoryCapturesEverythingUnderIt) {
  // game.dxa holds the fixture's tree as the contents of game/.
  dir.Write("game.dxa", test::BuildFixtureArchive({}).bytes);
  dir.Write("game/Read.me", "loose");
  FileReader reader(log, dir.path() + "/game");
  EXPECT_EQ(ReadAll(reader, "Read.me"), "plain");
  EXPECT_EQ(ReadAll(reader, "sys/bg01.jpg"), "picture");
}

TEST_F(ArchiveLookupTest, TheFrontmostArchiveWinsAndIsRememberedForItsDirectory) {
  // Both game/data.dxa and game/data/sys.dxa could stand for data/sys; the
  // walk from the front finds data.dxa first.
  dir.Write("game/data.dxa", test::BuildFixtureArchive({}).bytes);
  dir.Write("game/data/sys.dxa",
            test::BuildFixtureArchive({.firstName = "bg01.jpg", .firstKey = "BG01.JPG"}).bytes);
  FileReader reader(log, dir.path() + "/game");
  EXPECT_EQ(ReadAll(reader, "data/sys/bg01.jpg"), "picture");
  EXPECT_EQ(ReadAll(reader, "data/Read.me"), "plain");
  EXPECT_EQ(ReadAll(reader, "data/sys/bg01.jpg"), "picture");
}

TEST_F(ArchiveLookupTest, AnInvalidArchiveIsPassedOver) {
  dir.Write("game/data.dxa", "not an archive at all");
  dir.Write("game/data/sys.dxa", test::BuildFixtureArchive({}).bytes);
  dir.Write("game/data/loose.txt", "loose");
  FileReader reader(log, dir.path() + "/game");
  EXPECT_EQ(ReadAll(reader, "data/loose.txt"), "loose");
  EXPECT_EQ(ReadAll(reader, "data/sys/Read.me"), "plain");
}

TEST_F(ArchiveLookupTest, ReadsInsideAnArchiveBehaveAsOnALooseFile) {
  dir.Write("data.dxa", test::BuildFixtureArchive({.version = 5}).bytes);
  FileReader reader(log, dir.path());
  for (const char* path : {"data/sys/bg01.jpg", "data/pack.txt"}) {
    const int handle = reader.Open(path);
    ASSERT_GT(handle, 0) << path;
    const int64_t size = reader.Size(handle);
    reader.Seek(handle, 1000, 0);
    EXPECT_EQ(reader.Tell(handle), size) << "past the end clamps to DataSize";
    EXPECT_EQ(reader.ReadByte(handle), 0xFF);
    reader.Seek(handle, -5, 0);
    EXPECT_EQ(reader.Tell(handle), 0);
    char buffer[64];
    EXPECT_EQ(reader.ReadLine(buffer, sizeof buffer, handle), size);
    EXPECT_EQ(reader.ReadLine(buffer, sizeof buffer, handle), -1);
    reader.Close(handle);
  }
}

TEST_F(ArchiveLookupTest, AtMost32768FilesAreOpenAtOnce) {
  dir.Write("data.dxa", test::BuildFixtureArchive({}).bytes);
  FileReader reader(log, dir.path());
  std::vector<int> handles;
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    const int handle = reader.Open("data/Read.me");
    ASSERT_GT(handle, 0) << i;
    handles.push_back(handle);
  }
  EXPECT_EQ(reader.Open("data/Read.me"), -1);
  EXPECT_TRUE(Logged(kLogTooManyOpenFiles));
  reader.Close(handles.back());
  EXPECT_GT(reader.Open("data/Read.me"), 0);
  EXPECT_EQ(reader.ReadByte(handles.front()), 'p');
}

}  // namespace
}  // namespace tategaki

namespace tategaki {
namespace {

// Shift-JIS of 背景 (background), 画像 (picture) and データ (data).
constexpr const char* kSjisBackground = "\x94\x77\x8c\x69";
constexpr const char* kSjisPicture = "\x89\xe6\x91\x9c";
constexpr const char* kSjisData = "\x83\x66\x81\x5b\x83\x5e";

TEST(GameFolder, RelativePathsNeverClimbOutOfIt) {
  test::TempDir dir;
  dir.Write("outside.txt", "secret");
  dir.Write("game/inside.txt", "fine");
  KitLog log;
  FileReader reader(log, dir.path() + "/game");
  EXPECT_TRUE(reader.ReadWholeFile("data/../inside.txt"));
  EXPECT_TRUE(reader.ReadWholeFile("./inside.txt"));
  for (const char* path : {"../outside.txt", "data/../../outside.txt", "data\\..\\..\\outside.txt", ".."}) {
    EXPECT_FALSE(reader.ReadWholeFile(path)) << path;
  }
  EXPECT_TRUE(reader.ReadWholeFile(dir.path() + "/outside.txt")) << "an absolute path is the caller's own";
}

TEST(JapaneseNames, ShiftJisPathsFindNamesStoredInUtf8ComponentByComponent) {
  test::TempDir dir;
  dir.Write("game/data/画像/背景A.png", "utf-8 picture");
  dir.Write("game/data/" + std::string(kSjisBackground) + ".wav", "shift-jis sound");
  KitLog log;
  FileReader reader(log, dir.path() + "/game");
  auto read = [&reader](const std::string& path) {
    const auto bytes = reader.ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<cannot open>";
  };
  const std::string picture = std::string(kSjisPicture) + "\\" + kSjisBackground;
  EXPECT_EQ(read("data/" + picture + "A.png"), "utf-8 picture") << "a directory and a file in UTF-8";
  EXPECT_EQ(read("DATA/" + picture + "a.PNG"), "utf-8 picture") << "in any letter case";
  EXPECT_EQ(read("data/" + std::string(kSjisBackground) + ".wav"), "shift-jis sound") << "Shift-JIS on disk";
  EXPECT_EQ(read("data/" + std::string(kSjisPicture) + "/missing.png"), "<cannot open>");
}

TEST(JapaneseNames, AnArchiveNamedInUtf8StandsForItsShiftJisDirectory) {
  test::TempDir dir;
  dir.Write("game/データ.dxa", test::BuildFixtureArchive({}).bytes);
  KitLog log;
  FileReader reader(log, dir.path() + "/game");
  const auto bytes = reader.ReadWholeFile(std::string(kSjisData) + "/Read.me");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "plain");
}

}  // namespace
}  // namespace tategaki

namespace tategaki {
namespace {

// Work done ahead reads files without a trace, so that a run reads, logs
// and opens exactly as it would without it.
TEST_F(ArchiveLookupTest, PeekingReadsAsOpeningWouldAndLeavesNoTrace) {
  dir.Write("game/data.dxa", test::BuildFixtureArchive({}).bytes);
  dir.Write("game/bgm/music.wav", "loose");
  FileReader reader(log, dir.path() + "/game");
  auto peek = [&reader](std::string_view path) {
    const auto bytes = reader.PeekWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  };
  EXPECT_EQ(peek("BGM/MUSIC.WAV"), "loose") << "letter case as opening finds it";
  EXPECT_FALSE(reader.PeekWholeFile("bgm/music.wav", 4)) << "larger than asked for";
  EXPECT_EQ(peek("data/Read.me"), "<none>") << "an archive not opened yet is not opened by a peek";
  EXPECT_EQ(peek("../game/bgm/music.wav"), "<none>") << "never outside the game folder";
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(reader.OpenFileCount(), 0);

  EXPECT_EQ(ReadAll(reader, "data/Read.me"), "plain");  // opens the archive
  EXPECT_EQ(peek("data/pack.txt"), test::kPackedContents) << "packed, from the open archive";
  EXPECT_FALSE(reader.PeekWholeFile("data/Read.me", 4)) << "larger than asked for, in the archive";
  EXPECT_EQ(peek("data/missing.txt"), "<none>");
  EXPECT_FALSE(Logged(kLogEntryNotInArchive)) << "a peek logs no missing entry";
  EXPECT_EQ(reader.OpenFileCount(), 0);
}

}  // namespace
}  // namespace tategaki
