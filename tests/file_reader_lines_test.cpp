// The file-read layer's line, byte, seek and size rules on loose files.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_reader.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

using Lines = std::vector<std::string>;

// The members are built in the order they are declared, so the directory and the log exist before
// the reader that is made from them. They are destroyed in reverse, so the reader goes before its
// directory does.
class FileReaderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  KitLog log;
  FileReader reader{log, dir.path()};

  // Every line of `contents` read with a buffer of `n` bytes, then the -1.
  Lines ReadLines(std::string_view contents, int n) {
    dir.Write("lines.txt", contents);
    const int handle = reader.Open("lines.txt");
    EXPECT_GT(handle, 0);
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(n));
    // The bound turns a reader that never reports the end into a failed comparison instead of a
    // test that hangs.
    for (int guard = 0; guard < 1000; ++guard) {
      const int length = reader.ReadLine(buffer.data(), n, handle);
      // Only a negative length ends the loop. A length of 0 is an empty line, so "\r\n\r\nx" gives
      // two empty strings before "x".
      if (length < 0) break;
      // Measuring the buffer as a C string checks that ReadLine puts a zero right after the bytes
      // it counts.
      EXPECT_EQ(length, static_cast<int>(std::string(buffer.data()).size()));
      lines.emplace_back(buffer.data(), static_cast<size_t>(length));
    }
    reader.Close(handle);
    return lines;
  }
};



TEST_F(FileReaderTest, LineRules) {
  struct Case {
    const char* what;
    std::string contents;
    int bufferSize;
    Lines expected;
  };
  const std::string kanji = "\x8A\xBF";       // 漢: a Shift-JIS pair
  const std::string table = "\x95\x5C";       // 表: its partner is '\\'
  // A buffer of n bytes holds n-1 and the closing zero. With 4, "ab" and the pair would need 4
  // bytes besides the zero, so the line stops at 2, and the next one takes the pair and "c",
  // exactly 3. With 5, "abc" and CR fill the room and LF falls outside it, yet the line must still
  // come out as "abc" and the next as "d".
  const Case cases[] = {
      {"CR LF ends a line and is not stored", "30\r\n1\r\n", 32, {"30", "1"}},
      {"lone LF is an ordinary character", "ab\ncd\n", 32, {"ab\ncd\n"}},
      {"lone CR is an ordinary character", "ab\rcd\r\n", 32, {"ab\rcd"}},
      {"without an end the line is n-1 bytes", "abcdefgh", 4, {"abc", "def", "gh"}},
      {"a zero byte ends the line", std::string("ab\0cd\r\n", 7), 32, {"ab", "cd"}},
      {"a pair cut by the buffer waits for the next line", "ab" + kanji + "c", 4,
       {"ab", kanji + "c"}},
      {"a pair whose partner is CR or LF stays whole", "a\x81\r\n", 32, {"a\x81\r\n"}},
      {"a partner that is a backslash is no separator", table + "\r\n", 32, {table}},
      {"an empty line", "\r\n\r\nx", 32, {"", "", "x"}},
      {"CR LF split by the buffer still ends the line", "abc\r\nd", 5, {"abc", "d"}},
      {"a lead byte at the end of the file is read by itself", "ab\x81", 3, {"ab", "\x81"}},
      {"a buffer of two takes a lead byte alone", kanji, 2, {"\x8A", "\xBF"}},
      {"an empty file has no line", "", 32, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.contents, c.bufferSize), c.expected) << c.what;
  }
}

TEST_F(FileReaderTest, ByteReadsGive0xFFAtTheEndAndZeroForABadHandle) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string. The
  // 0xFF in the middle is real data with the same value as the end mark, so a caller needs AtEnd
  // to tell the two apart.
  dir.Write("b.bin", std::string("\x00\xFF\x41", 3));
  const int handle = reader.Open("b.bin");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(reader.ReadByte(handle), 0x00);
  EXPECT_EQ(reader.ReadByte(handle), 0xFF);
  EXPECT_EQ(reader.ReadByte(handle), 0x41);
  EXPECT_EQ(reader.ReadByte(handle), 0xFF);
  EXPECT_EQ(reader.ReadByte(handle), 0xFF);
  EXPECT_EQ(reader.AtEnd(handle), 1);
  reader.Close(handle);
  EXPECT_EQ(reader.ReadByte(handle), 0);
  EXPECT_EQ(reader.ReadByte(0), 0);
  EXPECT_EQ(reader.ReadByte(-1), 0);
  char buffer[8];
  // ReadLine answers -1 for a closed handle, the same as at the end of a file.
  EXPECT_EQ(reader.ReadLine(buffer, sizeof buffer, handle), -1);
}

TEST_F(FileReaderTest, SeekClampsToTheFile) {
  dir.Write("s.txt", "0123456789");
  const int handle = reader.Open("s.txt");
  ASSERT_GT(handle, 0);
  struct Case {
    int64_t offset;
    int origin;
    int64_t position;
  };
  // The cases share one handle and run in order, since origin 1 counts from where the case before
  // left off: after position 2, an offset of 3 gives 5. Origin 2 counts from the end, so -2 gives
  // 10 - 2 = 8. The two extreme offsets would overflow if simply added to 8 or 10, and must still
  // clamp to 10 and 0.
  for (const Case& c : {Case{4, 0, 4}, Case{-3, 0, 0}, Case{99, 0, 10}, Case{2, 0, 2},
                        Case{3, 1, 5}, Case{-2, 2, 8}, Case{INT64_MAX, 1, 10},
                        Case{INT64_MIN, 2, 0}}) {
    EXPECT_EQ(reader.Seek(handle, c.offset, c.origin), 0);
    EXPECT_EQ(reader.Tell(handle), c.position) << c.offset << " from " << c.origin;
  }
  // An unknown origin is the one failure here. An offset outside the file is clamped and still
  // returns 0.
  EXPECT_EQ(reader.Seek(handle, 0, 7), -1);
  reader.Seek(handle, 7, 0);
  EXPECT_EQ(reader.ReadByte(handle), '7');
  reader.Close(handle);
}

TEST_F(FileReaderTest, MissingFilesAndBadHandles) {
  EXPECT_EQ(reader.Open("no_such_file.txt"), 0);
  EXPECT_EQ(reader.Open("data/no_such_dir/file.txt"), 0);
  EXPECT_EQ(reader.Open(""), 0);
  // The failure value is -1 because 0 would be the size of an empty file.
  EXPECT_EQ(reader.SizeByPath("no_such_file.txt"), -1);
  dir.Write("data/sub/file.txt", "x");
  EXPECT_EQ(reader.Open("data/sub"), 0) << "a directory is not a file";
  EXPECT_EQ(reader.Open("data/sub/file.txt/"), 0);
  // Zero and negative handles close as a harmless no-op, so the result of a failed Open can be
  // passed on to Close. A positive number that was never handed out is an error.
  EXPECT_EQ(reader.Close(0), 0);
  EXPECT_EQ(reader.Close(-1), 0);
  EXPECT_EQ(reader.Close(12345), -1);
  EXPECT_EQ(reader.OpenFileCount(), 0);
}

TEST_F(FileReaderTest, SizeByPathAndBulkReads) {
  const std::string big(100000, 'q');
  dir.Write("big.bin", big);
  EXPECT_EQ(reader.SizeByPath("big.bin"), 100000);
  EXPECT_EQ(reader.OpenFileCount(), 0) << "size by path closes what it opened";
  const auto whole = reader.ReadWholeFile("big.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(whole->begin(), whole->end()), big);
}

TEST_F(FileReaderTest, ClosedHandlesStayInvalidWhenTheirSlotIsReused) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  const int first = reader.Open("a.txt");
  reader.Close(first);
  const int second = reader.Open("b.txt");
  ASSERT_GT(second, 0);
  // The second handle must differ from the first even if it takes over the same slot. Otherwise
  // the stale handle would read 'b' from the wrong file instead of giving 0.
  EXPECT_NE(first, second);
  EXPECT_EQ(reader.ReadByte(first), 0);
  EXPECT_EQ(reader.ReadByte(second), 'b');
}

TEST_F(FileReaderTest, PathsUseEitherSeparatorAndAnyLetterCase) {
  dir.Write("data/system/bg01.jpg", "picture");
  const std::string paths[] = {"data/system/bg01.jpg", "data\\system\\bg01.jpg",
                               "DATA\\SYSTEM\\BG01.JPG", "Data/System/Bg01.Jpg",
                               "./data/../data/system/bg01.jpg",
                               dir.path() + "/data/system/bg01.jpg"};
  for (const std::string& path : paths) {
    EXPECT_EQ(reader.SizeByPath(path), 7) << path;
  }
}

TEST_F(FileReaderTest, AFileAddedAfterItsDirectoryWasListedIsFound) {
  dir.Write("data/one.txt", "1");
  EXPECT_EQ(reader.SizeByPath("DATA/ONE.TXT"), 1);
  // This file is written after the first lookup in the same directory, so a listing remembered
  // from that lookup does not hold it.
  dir.Write("data/two.txt", "22");
  EXPECT_EQ(reader.SizeByPath("DATA/TWO.TXT"), 2);
}

TEST_F(FileReaderTest, RealShiftJisTextsReadLineByLine) {
  const std::string realText = test::RealTextDirectory();
  if (realText.empty()) GTEST_SKIP() << "real texts not present";
  FileReader realReader(log, realText);
  for (const char* name : {"aozora-momotaro-akutagawa.sjis-crlf.txt",
                           "aozora-aru-ahono-issho-akutagawa.sjis-crlf.txt",
                           "aozora-chumon-no-oi-ryoriten-miyazawa.sjis-crlf.txt"}) {
    const auto whole = realReader.ReadWholeFile(name);
    ASSERT_TRUE(whole) << name;
    // The expected lines: the file cut at each CR LF.
    Lines expected;
    std::string text(whole->begin(), whole->end()), line;
    for (size_t at = 0;;) {
      // A plain byte search matches the reader as long as no lead byte stands right before a CR.
      // There the reader would keep the CR as a partner, as in the "a\x81\r\n" case.
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        // Text after the last CR LF is a line of its own, but a file that ends in CR LF gets no
        // extra empty line.
        if (at < text.size()) expected.push_back(text.substr(at));
        break;
      }
      expected.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    // A buffer large enough for the longest line (645 characters).
    const int handle = realReader.Open(name);
    // Shift-JIS takes at most two bytes a character, so 645 characters need at most 1290 bytes and
    // no line is cut by the buffer.
    std::vector<char> buffer(4096);
    Lines got;
    while (realReader.ReadLine(buffer.data(), 4096, handle) >= 0) got.emplace_back(buffer.data());
    realReader.Close(handle);
    EXPECT_EQ(got, expected) << name;
  }
}

}  // namespace
}  // namespace tategaki
