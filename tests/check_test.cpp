// The script checker on a fixture game with one of each fault: exactly the
// findings expected, at their places; none on the demo; the click-through
// reporting what the reader is shown where the script shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <tuple>

#include "engine/interface_pictures.h"
#include "platform/draw/picture_decode.h"
#include "platform/sound/sound_decode.h"
#include "tests/engine_fixture.h"
#include "tests/test_support.h"
#include "tools/game_check.h"
#include "tools/play_through.h"
#include "tools/archive_writer.h"
#include "tools/script_scan.h"

namespace tategaki {
namespace {

std::vector<uint8_t> Png(int size) {
  std::vector<Pixel> pixels(static_cast<size_t>(size) * size, MakePixel(90, 120, 200, 255));
  return EncodePng({pixels.data(), size, size, size}, true);
}

// A tenth of a second of mono sound: 2205 samples at 22050 a second.
std::vector<uint8_t> Wav() {
  std::vector<int16_t> samples(2205);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(6000 * std::sin(0.1 * static_cast<double>(i)));
  return EncodeWav16(samples, 22050, 1);
}

// A game with every interface picture but `leaveOut`.
void InterfacePictures(const test::TempDir& dir, std::string_view leaveOut = {}, const std::string& data = "data/") {
  for (const char* path : pictures::kAll) {
    // Drops the leading "data/", five characters, so that a test can place the pictures under a
    // folder of another letter case.
    if (path != leaveOut) dir.Write(data + std::string(path).substr(5), Png(4));
  }
}

using Finding = std::tuple<std::string, int, int, Severity>;

// Directories are listed as well as files. Only names are compared, so a file rewritten in place
// would not show.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) names.insert(entry.path().string());
  return names;
}

TEST(ScriptChecker, FindsEachFaultOfTheFixtureAtItsPlace) {
  test::TempDir dir;
  // The picture left out is the fixture's first fault, reported at 0:0 as it belongs to no place
  // in a script.
  InterfacePictures(dir, pictures::kFadeMask);
  dir.Write("data/bgpic001.jpg", Png(8));
  dir.Write("data/bgpic003.jpg", Png(8));
  dir.Write("data/broken01.jpg", "not a picture at all");
  dir.Write("data/bgm_rain.wav", Wav());
  dir.Write("data/000_0001.txt", Sjis(
      "あ[bgpic001.jpg]い△\r\n"        // 1: fine
      "[bgpic002.jpg]\r\n"             // 2: missing, bgpic003 is near
      "[broken01.jpg]\r\n"            // 3: not a picture
      "[bgm_rain.wav]\r\n"            // 4: "bgm_" is not "BGM_"
      "[txtwrte_.com]\r\n"            // 5: unknown command
      "[bgpic001.jgp]\r\n"             // 6: unknown extension
      "あ[bg01.jpg]あいうえ\r\n"      // 7: not the fixed form
      "{ふり}が{ふりが\r\n"           // 8: the second annotation never closes
      "い") + "\x82\x20" + Sjis("う\r\n"  // 9: not Shift-JIS
      "[scene_02.txt]\r\n"));
  dir.Write("data/scene_02.txt", Sjis("あ\n[utf8scen.txt]\nい■\nう\n"));
  dir.Write("data/utf8scen.txt", "あいう\r\n");  // UTF-8
  dir.Write("data/unused_1.txt", Sjis("あ■"));

  const GameCheck check = CheckGame(dir.path());
  std::vector<Finding> found;
  for (const Diagnostic& d : check.diagnostics) found.emplace_back(d.file, d.line, d.column, d.severity);
  const std::vector<Finding> expected = {
      {"data/system/fademask.png", 0, 0, Severity::kError},
      {"data/000_0001.txt", 2, 1, Severity::kError},
      {"data/000_0001.txt", 3, 1, Severity::kError},
      {"data/000_0001.txt", 4, 1, Severity::kWarning},
      {"data/000_0001.txt", 5, 1, Severity::kWarning},
      {"data/000_0001.txt", 6, 1, Severity::kWarning},
      {"data/000_0001.txt", 7, 2, Severity::kWarning},
      {"data/000_0001.txt", 8, 6, Severity::kError},
      {"data/000_0001.txt", 9, 2, Severity::kError},
      {"data/scene_02.txt", 1, 2, Severity::kWarning},
      {"data/scene_02.txt", 4, 1, Severity::kWarning},
      {"data/utf8scen.txt", 1, 1, Severity::kError},
      {"data/unused_1.txt", 0, 0, Severity::kWarning},
  };
  // Order is left out here and held by the next test. Sorted vectors, unlike sets, still catch a
  // finding told twice.
  std::vector<Finding> sortedFound = found, sortedExpected = expected;
  std::sort(sortedFound.begin(), sortedFound.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(sortedFound, sortedExpected);
  // The first script and the two reached through scene jumps; unused_1.txt gets its warning but is
  // not counted.
  EXPECT_EQ(check.scripts, 3);

  // The first message on a line, or an empty string when there is none, in which case the searches
  // below fail as they should.
  auto messageAt = [&](const std::string& file, int line) {
    for (const Diagnostic& d : check.diagnostics) {
      if (d.file == file && d.line == line) return d.message;
    }
    return std::string();
  };
  EXPECT_NE(messageAt("data/000_0001.txt", 2).find("did you mean \"data/bgpic003.jpg\""), std::string::npos);
  EXPECT_NE(messageAt("data/000_0001.txt", 5).find("did you mean \"txtwrite\""), std::string::npos);
  EXPECT_NE(messageAt("data/000_0001.txt", 6).find("did you mean \"jpg\""), std::string::npos);
  EXPECT_NE(messageAt("data/000_0001.txt", 9).find("0x82 0x20"), std::string::npos);
  EXPECT_NE(messageAt("data/scene_02.txt", 4).find("3:2"), std::string::npos) << "names the ■";
  EXPECT_NE(messageAt("data/utf8scen.txt", 1).find("iconv"), std::string::npos);
}

// Planted faults, each in a game of its own, and exactly what the checker
// tells of them, in order: the nearest name across extensions and within a
// distance, the copy read out of an archive that stands for a loose data/,
// findings in line order, near names for the files the engine's names fix,
// what a missing interface picture is for, and a stray "[" as written.
TEST(ScriptChecker, PlantedFaultsAreToldWithoutMisleading) {
  // What one finding must be: its exact place and severity, and every part in `says` found
  // somewhere in its message. Line and column 0 stand for the file as a whole.
  struct Told {
    std::string file;
    int line, column;
    Severity severity;
    std::vector<std::string> says;
  };
  // One game and its findings. If `packed` has entries, the interface pictures go into the archive
  // too and `leftOut` is not used.
  struct Planted {
    const char* what;
    std::vector<std::pair<std::string, std::string>> loose;   // under the game; "PNG" and "WAV" stand for such files
    std::vector<std::pair<std::string, std::string>> packed;  // into data.dxa, under data/
    std::string leftOut;                                      // an interface picture
    std::vector<Told> told;
    std::string neverSays;
  };
  const std::string png(reinterpret_cast<const char*>(Png(4).data()), Png(4).size());
  const std::vector<uint8_t> wavBytes = Wav();
  const std::string wav(wavBytes.begin(), wavBytes.end());
  // Some of the numbers, traced. BGM_asa3.mp3 is one letter from the name asked for, yet
  // BGM_asa1.wav wins because only its extension differs. The stray "[" at 1:4 swallows 注 ] を 書 く
  // 。, the line end as one, and "[bgpic": 6 + 1 + 6 = 13. The packed script lacks the loose one's
  // empty first line, so a finding at 3:8 and not 4:8 proves that the archive's copy was read.
  const std::vector<Planted> planted = {
      {"the same song in another extension is nearer than another song",
       {{"data/000_0001.txt", Sjis("[BGM_asa1.mp3]あ■")}, {"data/BGM_asa1.wav", "WAV"}, {"data/BGM_asa3.mp3", "WAV"}},
       {}, {},
       {{"data/000_0001.txt", 1, 1, Severity::kError, {"did you mean \"data/BGM_asa1.wav\""}}}, ""},
      {"a name four characters away is no typo",
       {{"data/000_0001.txt", Sjis("[bg_nite1.jpg]あ■")}, {"data/BG_Sky01.JPG", "PNG"}}, {}, {},
       {{"data/000_0001.txt", 1, 1, Severity::kError, {"no file \"data/bg_nite1.jpg\""}}}, "did you mean"},
      {"findings in line order, the text's and the commands' together",
       {{"data/000_0001.txt", Sjis("あ\r\nい\r\nう\r\n[nofile01.jpg]\r\nえ\r\n{ふりが\r\n")}}, {}, {},
       {{"data/000_0001.txt", 4, 1, Severity::kError, {"no file"}},
        {"data/000_0001.txt", 6, 1, Severity::kError, {"never closes"}}}, ""},
      {"a missing first script, and the near name that is there",
       {{"data/000_001.txt", Sjis("あ■")}}, {}, {},
       {{"data/000_0001.txt", 0, 0, Severity::kError,
         {"cannot start", "\"data/000_001.txt\" is there: the engine opens \"data/000_0001.txt\""}},
        {"data/000_001.txt", 0, 0, Severity::kWarning, {"no scene jump"}}}, ""},
      {"the frame under a near name",
       {{"data/000_0001.txt", Sjis("あ■")}, {"data/system/frame_normal.png", "PNG"}}, {}, pictures::kFrame,
       {{"data/system/frame_nomal.png", 0, 0, Severity::kError,
         {"the frame laid over every scene", "\"data/system/frame_normal.png\" is there"}}}, ""},
      {"a vertical glyph picture, whose neighbours are no misspelling of it",
       {{"data/000_0001.txt", Sjis("あ■")}}, {}, pictures::kKakko1,
       {{"data/system/z_ch_kakko01.png", 0, 0, Severity::kError, {"the vertical glyph picture of 「"}}}, "is there"},
      {"a stray bracket swallows 13 characters and the command among them",
       {{"data/000_0001.txt", Sjis("本文に[注]を書く。\r\n[bgpic001.jpg]あ■")}, {"data/bgpic001.jpg", "PNG"}}, {}, {},
       {{"data/000_0001.txt", 1, 4, Severity::kWarning,
         {"\"[注]を書く。\\r\\n[bgpic\"", "swallows the 13 after it", "the command at 2:1"}}}, ""},
      {"a script read out of data.dxa beside a loose data/",
       {{"data/000_0001.txt", Sjis("\r\nあ\r\nい\r\nうえおかきくけ[nofile01.jpg]■")}, {"data/bgpic001.jpg", "PNG"}},
       {{"000_0001.txt", Sjis("あ\r\nい\r\nうえおかきくけ[nofile01.jpg]■")}}, {},
       {{"data.dxa", 0, 0, Severity::kNote, {"data.dxa stands for data/", "the 2 loose files there are ignored"}},
        {"data.dxa:000_0001.txt", 3, 8, Severity::kError, {"no file \"data/nofile01.jpg\""}}}, ""},
  };
  for (const Planted& game : planted) {
    SCOPED_TRACE(game.what);
    test::TempDir dir;
    // Only a text that is exactly "PNG" or "WAV" is exchanged; any other is written as it stands.
    auto contents = [&](const std::string& text) { return text == "PNG" ? png : text == "WAV" ? wav : text; };
    for (const auto& [path, text] : game.loose) dir.Write(path, contents(text));
    if (game.packed.empty()) {
      InterfacePictures(dir, game.leftOut);
    } else {
      // Makes a file node; the two directories below start from the same type and are told apart
      // by their flag.
      auto node = [](std::string name, std::string_view bytes) {
        ArchiveNode file;
        file.name = std::move(name);
        file.data.assign(bytes.begin(), bytes.end());
        return file;
      };
      ArchiveNode root, system = node("system", "");
      root.directory = system.directory = true;
      // Drops "data/system/", twelve characters: the archive stands for data/ itself, so its root
      // holds what that folder would.
      for (const char* path : pictures::kAll) system.children.push_back(node(std::string(path).substr(12), png));
      // Moved only once its children are in, since the node is given away here.
      root.children.push_back(std::move(system));
      for (const auto& [path, text] : game.packed) root.children.push_back(node(path, contents(text)));
      dir.Write("data.dxa", BuildArchive(root, {}));
    }
    const GameCheck check = CheckGame(dir.path());
    std::vector<std::string> all;
    for (const Diagnostic& d : check.diagnostics) all.push_back(FormatDiagnostic(d));
    // Stops this test on a wrong count, as the loop below indexes the findings by the expected
    // ones; the full list is printed to show which is extra or lacking.
    ASSERT_EQ(check.diagnostics.size(), game.told.size()) << testing::PrintToString(all);
    for (size_t i = 0; i < game.told.size(); ++i) {
      const Diagnostic& d = check.diagnostics[i];
      const Told& want = game.told[i];
      // Compared index by index without sorting, so the order of the findings is part of what is
      // tested.
      EXPECT_EQ(std::tie(d.file, d.line, d.column, d.severity),
                std::tie(want.file, want.line, want.column, want.severity))
          << FormatDiagnostic(d);
      for (const std::string& part : want.says) EXPECT_NE(d.message.find(part), std::string::npos) << d.message;
      // An empty string is found in every message, so an empty `neverSays` has to be skipped
      // rather than searched for.
      if (!game.neverSays.empty()) {
        EXPECT_EQ(d.message.find(game.neverSays), std::string::npos) << d.message;
      }
    }
  }
}

TEST(ScriptChecker, ReadsTheGameAsTheEngineDoesAndWritesNothing) {
  test::TempDir dir;
  InterfacePictures(dir, {}, "DATA/");
  // Another letter case than the script's, and a UTF-8 name for a Shift-JIS one.
  dir.Write("DATA/000_0001.TXT", Sjis("[BGPIC001.jpg][ｶﾜﾍﾞ0001.jpg]あ■"));
  dir.Write("DATA/Bgpic001.Jpg", Png(8));
  dir.Write("DATA/ｶﾜﾍﾞ0001.jpg", Png(8));
  // Taken after the fixture is written and before anything reads it, so that one comparison covers
  // both the check and the play-through.
  const auto before = FilesUnder(dir.path());
  const GameCheck check = CheckGame(dir.path());
  // Each finding becomes a failure with its own text, which says more than a wrong count would.
  for (const auto& d : check.diagnostics) ADD_FAILURE() << FormatDiagnostic(d);
  EXPECT_EQ(check.scripts, 1);
  const PlayThrough through = PlayGameThrough(dir.path());
  EXPECT_TRUE(through.reachedEnd);
  EXPECT_EQ(FilesUnder(dir.path()), before) << "no config.txt, no Log.txt, nothing";
}

TEST(ScriptChecker, TheDemoHasNoFindingsAndPlaysToItsEnd) {
  const GameCheck check = CheckGame(TATEGAKI_DEMO_GAME);
  for (const auto& d : check.diagnostics) ADD_FAILURE() << FormatDiagnostic(d);
  // Guards against an empty pass: a checker that opened no script would have no findings either. A
  // script added to the demo's chain of jumps changes this number.
  EXPECT_EQ(check.scripts, 2);
}

TEST(ScriptChecker, PlayReportsWhatTheReaderIsShownAtItsPlace) {
  test::TempDir dir;
  InterfacePictures(dir);
  dir.Write("data/000_0001.txt", Sjis("あい\r\nう[nothere_.jp2]え△\r\nお■"));
  const PlayThrough through = PlayGameThrough(dir.path());
  // Must stop the test on any other count, since the first element is taken next.
  ASSERT_EQ(through.diagnostics.size(), 1u);
  const Diagnostic& d = through.diagnostics[0];
  EXPECT_EQ(std::tie(d.file, d.line, d.column), std::make_tuple(std::string("data/000_0001.txt"), 2, 2));
  EXPECT_NE(d.message.find("ファイルがありませんdata/nothere_.jpg"), std::string::npos) << d.message;
  // A missing picture is shown to the reader but does not end the play, which goes on to the ■.
  EXPECT_TRUE(through.reachedEnd);
  EXPECT_GT(through.virtualMs, 0);
}

TEST(ScriptScan, PlacesCountCharactersAndEveryKindOfLineEnd) {
  // あ CR LF, い LF, う CR+x (a lone CR takes x along), [ ...
  const std::string bytes = Sjis("あ\r\nい\nう\rxえ");
  const ScriptScan scan = ScanScript({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  // Nine characters make seven cells, as CR LF and CR x are one cell each. The last is at 4:2, not
  // 4:1: the x went into the cell of the CR, but it still fills column 1 of the line that the CR
  // began.
  const std::vector<std::pair<int, int>> want = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 2}};
  // Checked first, because the loop indexes the scanned cells by the expected ones.
  ASSERT_EQ(scan.cellPlaces.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(std::make_pair(scan.cellPlaces[i].line, scan.cellPlaces[i].column), want[i]) << "cell " << i + 1;
  }
}

}  // namespace
}  // namespace tategaki
