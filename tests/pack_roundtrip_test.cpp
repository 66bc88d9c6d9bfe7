// What the archiver writes is what the reader reads, for every layout
// version; and the archiver never leaves a partial archive behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/files/archive.h"
#include "platform/files/file_reader.h"
#include "tests/test_support.h"
#include "tools/archive_writer.h"
#include "tools/pack_files.h"

namespace tategaki {
namespace {

// Packs small trees and reads them back through FileReader, Archive and ExtractArchive. File and
// Directory build trees in memory for BuildArchive; other tests write a folder and take it through
// ReadDirectoryTree. The longest path goes from folder to tree to archive to extracted folder and
// back to an archive, whose bytes must equal the first. That needs equal file times, which
// SetTimes gives once a tree is complete. What cannot be packed throws PackError, while what
// cannot be extracted is listed in the report and the rest still comes out.
ArchiveNode File(std::string name, std::string contents) {
  ArchiveNode node;
  node.name = std::move(name);
  node.data.assign(contents.begin(), contents.end());
  return node;
}

// The flag is set even with no children, which is what tells an empty directory from an empty
// file. The root is a Directory with an empty name.
ArchiveNode Directory(std::string name, std::vector<ArchiveNode> children) {
  ArchiveNode node;
  node.name = std::move(name);
  node.directory = true;
  node.children = std::move(children);
  return node;
}

// Shift-JIS text whose lines repeat every 13, so it compresses well. The escape \x41 ends where it
// should because the "l" after it is no hex digit.
std::string Story() {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "\x82\xa0\x82\xa2\x81\x41line " + std::to_string(i % 13) + "\r\n";
  return text;
}

TEST(PackRoundTrip, EveryVersionReadsBackThroughTheFileReader) {
  // A fixed seed gives the same bytes on every run, with no repetition worth coding, so this file
  // is expected to be stored as it is.
  std::string noise(5000, '\0');
  std::mt19937 random(3);
  for (char& c : noise) c = static_cast<char>(random());
  const ArchiveNode root = Directory("", {
      File("000_0001.txt", Story()),
      File("bg01.jpg", noise),
      File("empty.txt", ""),
      Directory("system", {File("fill_black.png", std::string(3000, '\x7f')),
                           Directory("deeper", {File("x", "x")})}),
      Directory("empty_dir", {}),
  });
  // These are all the versions BuildArchive is tried with here; 7 is refused in
  // FailuresLeaveNoPartialArchive.
  for (uint16_t version = 0; version <= 6; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    test::TempDir dir;
    dir.Write("data.dxa", BuildArchive(root, {.version = version}));
    KitLog log;
    FileReader reader(log, dir.path());
    // A failed open becomes a marker text, so that it cannot pass for empty.txt, whose right
    // answer is an empty string.
    auto read = [&reader](std::string_view path) {
      const auto bytes = reader.ReadWholeFile(path);
      return bytes ? std::string(bytes->begin(), bytes->end()) : "<cannot open>";
    };
    EXPECT_EQ(read("data/000_0001.txt"), Story());
    // The archive data.dxa answers for the folder "data", and its names are found in any letter
    // case and with either separator.
    EXPECT_EQ(read("DATA\\BG01.JPG"), noise);
    EXPECT_EQ(read("data/empty.txt"), "");
    EXPECT_EQ(read("data/System/Fill_Black.png"), std::string(3000, '\x7f'));
    EXPECT_EQ(read("data/system/deeper/x"), "x");

    const auto archive = Archive::Open(FileByteSource::Open(dir.path() + "/data.dxa"));
    ASSERT_TRUE(archive);
    // Versions 0 and 1 hold even this repetitive text uncompressed.
    EXPECT_EQ(archive->FindFile("000_0001.txt")->compressed, version >= 2) << "text compresses";
    EXPECT_FALSE(archive->FindFile("bg01.jpg")->compressed) << "noise is stored";
    std::vector<std::string> paths;
    archive->ForEachFile([&paths](const std::string& path, const ArchiveEntry&) {
      paths.push_back(path);
    });
    // Sorting keeps the test free of the order in which the archive is walked. Only files are
    // visited, so empty_dir does not appear.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"000_0001.txt", "bg01.jpg", "empty.txt",
                                               "system/deeper/x", "system/fill_black.png"}));
  }
}

TEST(PackRoundTrip, DirectoryTreesPackAndExtract) {
  test::TempDir dir;
  dir.Write("in/a.txt", Story());
  dir.Write("in/sub/B.TXT", "bee");
  const std::string archivePath = dir.path() + "/in.dxa";
  WriteFileAtomically(archivePath, BuildArchive(ReadDirectoryTree(dir.path() + "/in"), {}));
  const ExtractReport report = ExtractArchive(archivePath, dir.path() + "/out");
  // The count is of files: "sub" is created as well but not counted.
  EXPECT_EQ(report.written, 2);
  EXPECT_TRUE(report.failures.empty());
  KitLog log;
  FileReader reader(log, dir.path());
  EXPECT_EQ(reader.SizeByPath("out/sub/B.TXT"), 3);
  EXPECT_EQ(reader.SizeByPath("out/a.txt"), static_cast<int64_t>(Story().size()));
}

TEST(PackRoundTrip, FailuresLeaveNoPartialArchive) {
  test::TempDir dir;
  EXPECT_THROW(ReadDirectoryTree(dir.path() + "/missing"), PackError);
  // A backslash separates the parts of a path in the archive, so a name holding one could not be
  // told from a file inside a directory.
  const ArchiveNode badName = Directory("", {File("a\\b", "x")});
  EXPECT_THROW(BuildArchive(badName, {}), PackError);
  // A target in a directory that does not exist cannot be written; nothing
  // is left behind, and an existing archive is not touched by a failure.
  EXPECT_THROW(WriteFileAtomically(dir.path() + "/no/such/dir/x.dxa", {1, 2, 3}), PackError);
  dir.Write("keep.dxa", "old");
  EXPECT_THROW(BuildArchive(Directory("", {}), {.version = 7}), PackError);
  // Only keep.dxa may be there. A folder "no" made on the way, or a leftover temporary file, would
  // raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(PackRoundTrip, ExtractRefusesNamesThatLeaveTheTarget) {
  // Refused are absolute paths and any part that is empty, "." or "..". Dots inside a longer name,
  // as in "..a" or "a..b", are allowed, so a search for ".." alone would refuse too much.
  for (const char* unsafe : {"..", "../x", "a/../../x", "/etc/x", "a//b", "."}) {
    EXPECT_FALSE(IsSafeRelativePath(unsafe)) << unsafe;
  }
  for (const char* safe : {"a", "a/b", "..a", "a..b/c"}) EXPECT_TRUE(IsSafeRelativePath(safe)) << safe;

  test::TempDir dir;
  // BuildArchive accepts the name "..", so extraction has to catch it. The target is two levels
  // deep, which keeps an escaping file inside the temporary folder: out/inner/.. is out.
  dir.Write("evil.dxa", BuildArchive(Directory("", {File("..", "escaped"), File("ok", "fine")}), {}));
  const ExtractReport report = ExtractArchive(dir.path() + "/evil.dxa", dir.path() + "/out/inner");
  EXPECT_EQ(report.written, 1);
  EXPECT_EQ(report.failures.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out/inner/..") &&
               std::filesystem::is_regular_file(dir.path() + "/out"));
}

// Every file and directory under `root` gets the same time, so that two
// trees written at different moments pack alike.
void SetTimes(const std::string& root) {
  // Only equality of the times matters, not the date. Call this after the last write into the
  // tree, since adding an entry changes its directory's time.
  const auto when = std::filesystem::file_time_type(std::chrono::seconds(1700000000));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::filesystem::last_write_time(entry.path(), when);
  }
}

TEST(PackRoundTrip, JapaneseNamesTravelAsShiftJisAndComeBackAsUtf8) {
  test::TempDir dir;
  // "ソ" and "表" end in 0x5C, the byte of a separator.
  dir.Write("utf8/ソ.png", "so");
  // "表" is 95 5C, so code that looked for separators byte by byte would cut this name in two.
  dir.Write("utf8/表紙.png", "cover");
  dir.Write("utf8/背景/夜.png", "night");
  dir.Write("utf8/se_bell0.wav", "bell");
  std::filesystem::create_directories(dir.path() + "/utf8/空");
  SetTimes(dir.path() + "/utf8");
  const auto first = BuildArchive(ReadDirectoryTree(dir.path() + "/utf8"), {});
  dir.Write("first.dxa", first);

  const auto archive = Archive::Open(FileByteSource::Open(dir.path() + "/first.dxa"));
  ASSERT_TRUE(archive);
  // The second byte, 5C, belongs to the character and must not be taken for a separator; in the
  // next path the 5C between 69 and 96 is a real one.
  EXPECT_TRUE(archive->FindFile("\x83\x5c.png")) << "ソ.png";
  EXPECT_TRUE(archive->FindFile("\x94\x77\x8c\x69\\\x96\xe9.png")) << "背景\\夜.png";

  const ExtractReport report = ExtractArchive(dir.path() + "/first.dxa", dir.path() + "/out");
  // front() is evaluated only when the expectation fails, and then the list is not empty.
  EXPECT_TRUE(report.failures.empty()) << report.failures.front();
  EXPECT_EQ(report.written, 4);
  for (const char* name : {"ソ.png", "表紙.png", "背景/夜.png", "se_bell0.wav"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/out/" + name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/out/空")) << "empty directories come out too";
  EXPECT_EQ(BuildArchive(ReadDirectoryTree(dir.path() + "/out"), {}), first)
      << "extract keeps names and times, so packing again gives the same archive";

  // A tree copied byte for byte from Windows, named in Shift-JIS, packs alike.
  dir.Write("sjis/\x83\x5c.png", "so");
  // The bytes are the Shift-JIS forms of the names above: 95 5C 8E 86 is 表紙, and 8B F3 below is 空.
  dir.Write("sjis/\x95\x5c\x8e\x86.png", "cover");
  dir.Write("sjis/\x94\x77\x8c\x69/\x96\xe9.png", "night");
  dir.Write("sjis/se_bell0.wav", "bell");
  std::filesystem::create_directories(dir.path() + "/sjis/\x8b\xf3");
  SetTimes(dir.path() + "/sjis");
  // Comparing whole archives checks names, order, contents and times at once.
  EXPECT_EQ(BuildArchive(ReadDirectoryTree(dir.path() + "/sjis"), {}), first);
}

// "ﾃｨ" in Shift-JIS is the bytes C3 A8, which are also "è" in UTF-8, a
// character Shift-JIS has not: the name on disk is Shift-JIS, and is kept.
TEST(PackRoundTrip, AShiftJisNameThatReadsAsUtf8IsKept) {
  test::TempDir dir;
  dir.Write("in/\xc3\xa8.png", "te");
  SetTimes(dir.path() + "/in");
  const auto archive = BuildArchive(ReadDirectoryTree(dir.path() + "/in"), {});
  dir.Write("a.dxa", archive);
  // Found under the same two bytes, so the name went into the archive unconverted.
  ASSERT_TRUE(Archive::Open(FileByteSource::Open(dir.path() + "/a.dxa"))->FindFile("\xc3\xa8.png"));
  const ExtractReport report = ExtractArchive(dir.path() + "/a.dxa", dir.path() + "/out");
  EXPECT_EQ(report.written, 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/out/ﾃｨ.png")) << "extracted in UTF-8";
  // The extracted name is now ﾃｨ in UTF-8, which must turn back into C3 A8 for the archives to
  // match.
  EXPECT_EQ(BuildArchive(ReadDirectoryTree(dir.path() + "/out"), {}), archive) << "and packs back alike";
}

// A link already in the target folder is not written through, wherever
// it points: the files under it would land outside the target.
TEST(PackRoundTrip, ExtractDoesNotWriteThroughLinksInTheTarget) {
  test::TempDir dir;
  dir.Write("a.dxa", BuildArchive(Directory("", {Directory("sub", {File("planted.txt", "x")}), File("link.txt", "y"),
                                                  File("ok.txt", "z")}),
                                  {}));
  std::filesystem::create_directories(dir.path() + "/outside");
  std::filesystem::create_directories(dir.path() + "/out");
  // The archive's directory "sub" meets a link to a real, empty folder. link.txt below points to a
  // file that does not exist, so writing through it would create one in "outside".
  std::filesystem::create_directory_symlink(dir.path() + "/outside", dir.path() + "/out/sub");
  std::filesystem::create_symlink(dir.path() + "/outside/file.txt", dir.path() + "/out/link.txt");
  const ExtractReport report = ExtractArchive(dir.path() + "/a.dxa", dir.path() + "/out");
  EXPECT_EQ(report.written, 1) << "ok.txt alone";
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/outside"));
  // The directory and the file under it are reported separately, which makes three failures from
  // two links.
  ASSERT_EQ(report.failures.size(), 3u) << "sub, sub/planted.txt and link.txt";
  for (const std::string& failure : report.failures) {
    EXPECT_NE(failure.find("not written through the symbolic link"), std::string::npos) << failure;
  }
}

TEST(PackRoundTrip, NamesWithNoShiftJisFormAreRefusedByName) {
  // The names are written together into one folder; the message is a part of the error text, not
  // the whole.
  struct Case {
    std::vector<std::string> names;
    std::string message;
  };
  // The bytes FF FE are valid in neither encoding. In the last case the literal is split after
  // \x5c because the "b" that follows would be read as another hex digit.
  const Case cases[] = {
      // "à" is UTF-8 that Shift-JIS cannot write, and its bytes C3 A0 are
      // not Shift-JIS either.
      {{"voilà.png"}, "voilà.png: its name holds a character that Shift-JIS"},
      {{"\xff\xfe.png"}, ": its name is neither UTF-8 nor Shift-JIS"},
      {{"ソ.png", "\x83\x5c.png"}, "take the same name in the archive"},
      // The engine finds names in any case: one would hide the other.
      {{"000_0001.txt", "000_0001.TXT"}, "000_0001.TXT and 000_0001.txt differ only in letter case"},
      {{"\x83\x5c" "bg.png", "ソBG.png"}, "differ only in letter case"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // The pairs differing in case need a file system that keeps them apart; elsewhere the second
    // write would replace the first and nothing would clash.
    for (const std::string& name : c.names) dir.Write("in/" + name, "x");
    try {
      ReadDirectoryTree(dir.path() + "/in");
      // Without this line a tree packed with no exception would pass the test unnoticed.
      ADD_FAILURE() << c.names.front() << " was packed";
    } catch (const PackError& error) {
      // The search allows other text around the message, such as the folder's path.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tategaki
