// The engine core on fixture games made here, run headless in-process: the
// cells, the layout rules, the waits, pacing, start-up and the exits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/run_game.h"
#include "engine/draw_char.h"
#include "engine/script_buffer.h"
#include "engine/startup.h"
#include "engine/waits.h"
#include "platform/headless/headless_backend.h"
#include "platform/draw/picture_decode.h"
#include "tests/engine_fixture.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

TEST_F(EngineTest, CellsAreCutByTheLeadByteAndCrRule) {
  HeadlessBackend backend{HeadlessOptions{}};
  Kit kit(backend, dir.path());
  Engine engine(kit, backend);
  EngineState& s = engine.s();
  using Cell3 = std::array<uint8_t, 3>;

  dir.Write("a.txt", std::string("\x82\xa0" "A\r\n[", 6));
  ASSERT_TRUE(LoadScriptFile(engine, "a.txt"));
  EXPECT_EQ(s.ScriptBuffer[1], (Cell3{0x82, 0xA0, 0}));
  EXPECT_EQ(s.ScriptBuffer[2], (Cell3{'A', 0, 0}));
  EXPECT_EQ(s.ScriptBuffer[3], (Cell3{0x0D, 0x0A, 0}));
  EXPECT_EQ(s.ScriptBuffer[4], (Cell3{'[', 0, 0}));
  EXPECT_EQ(s.CellCount, 5);
  EXPECT_EQ(s.ScriptLength, 6u);

  dir.Write("b.txt", std::string("AB\r", 3));
  ASSERT_TRUE(LoadScriptFile(engine, "b.txt"));
  EXPECT_EQ(s.ScriptBuffer[3], (Cell3{0x0D, 0xFF, 0})) << "a lone CR at the end takes the end-of-file byte";
  EXPECT_EQ(s.ScriptBuffer[1], (Cell3{'A', 0, 0})) << "a single byte over a pair reads as one character";
  EXPECT_EQ(s.ScriptBuffer[4], (Cell3{'[', 0, 0})) << "cells past a shorter script keep the old one";

  dir.Write("empty.txt", "");
  ASSERT_TRUE(LoadScriptFile(engine, "empty.txt"));
  EXPECT_EQ(s.CellCount, 1);

  const Name before = s.ScriptPath;
  EXPECT_FALSE(LoadScriptFile(engine, "missing.txt"));
  EXPECT_EQ(s.ScriptLength, 0u) << "kept from the empty file";
  EXPECT_EQ(s.ScriptPath.View(), before.View());

  dir.Write("huge.txt", std::string(100500, 'x'));
  ASSERT_TRUE(LoadScriptFile(engine, "huge.txt"));
  EXPECT_EQ(s.CellCount, kScriptCells) << "the first 100000 cells and no more";
  EXPECT_EQ(s.ScriptBuffer[100000], (Cell3{'x', 0, 0}));

  s.HistoryIndex.fill(7);
  ClearHistory(engine);
  for (int32_t entry : s.HistoryIndex) ASSERT_EQ(entry, 0);
}

TEST_F(EngineTest, FourHundredCharactersFillAPageThenFiveColumnsAndOne) {
  Config("30\r\n0\r\n");
  Script(Sjis(Repeat("あ", 400) + "△"));
  // Laying a page out takes about a third of a second of virtual time (a
  // pump at every row start); the clicks come after that.
  const GameRun run = Play("1000 down left\n1050 up left\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.state->LastPageStart, 305) << "the second page begins with character 305";
  EXPECT_EQ(run.state->ScriptCursor, 401) << "waiting at the △";
  EXPECT_EQ(run.state->PenX, 740 - 5 * 44) << "the sixth column";
  EXPECT_EQ(run.state->PenY, 58) << "after one character";
  EXPECT_EQ(run.state->HistoryCount, 3);
}

TEST_F(EngineTest, ClosingMarksHangInTheBottomRowAndOtherCharactersMoveOn) {
  Config("30\r\n0\r\n");
  struct Case {
    const char* text;
    int penX, penY;
  };
  for (const Case& c : {Case{"」あ△", 696, 58}, Case{"。あ△", 696, 58}, Case{"いあ△", 696, 86},
                        Case{"{**}あ△", 696, 58}}) {
    Script(Sjis(Repeat("あ", 19) + c.text));
    const GameRun run = Play("");
    EXPECT_EQ(run.state->PenX, c.penX) << c.text;
    EXPECT_EQ(run.state->PenY, c.penY) << c.text;
  }
}

TEST_F(EngineTest, ABlackSquareEmptiesEveryLaterPage) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ■い"));
  const GameRun run = Play("1000 down left\n1050 up left\n2000 down left\n2050 up left\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.state->ScriptCursor, 2) << "■ is never consumed";
  EXPECT_EQ(run.state->HistoryCount, 2) << "later pages start with nothing drawn";
}

TEST_F(EngineTest, ATriangleRightAfterAPageBreakWaitsLikeAPageEnd) {
  Config("30\r\n0\r\n");
  // The line end in the bottom row ends the last column: the ▲ comes after
  // the page break.
  Script(Sjis(Repeat("あ", 304) + "\r\n▲い△"));
  const GameRun once = Play("1000 down left\n1050 up left\n");
  EXPECT_EQ(once.state->ScriptCursor, 306) << "still at the ▲, in a page wait";
  EXPECT_EQ(once.state->LastPageStart, 1);
  const GameRun twice = Play("1000 down left\n1050 up left\n1300 down left\n1350 up left\n");
  EXPECT_EQ(twice.state->ScriptCursor, 308);
  EXPECT_EQ(twice.state->LastPageStart, 307);
}

TEST_F(EngineTest, APageWaitsForThePressAndTheRelease) {
  Config("30\r\n0\r\n");
  Script(Sjis(Repeat("あ", 304) + "い△"));
  EXPECT_EQ(Play("1000 down left\n").state->LastPageStart, 1) << "held: the page stays";
  EXPECT_EQ(Play("1000 down left\n1500 up left\n").state->LastPageStart, 305) << "released: it advances";
  EXPECT_EQ(Play("0 key LCONTROL down\n1000 key LCONTROL up\n").state->LastPageStart, 1)
      << "a Ctrl held from the start: letting go is only the first change";
  EXPECT_EQ(Play("0 key LCONTROL down\n1000 key LCONTROL up\n1200 key RETURN down\n").state->LastPageStart, 305);
}

// An advance at the ▲ by a key, a backward wheel notch or a click lets
// 50 ms pass without a present (the click: after its release), then the
// wait returns; the △ right after it presents at once. So the next frame
// comes 50 ms and one 60 Hz frame after the frame that took the advance, or
// after the release. Return passes without the pause.
TEST_F(EngineTest, TheTriangleWaitPausesFiftyMillisecondsAfterAnAdvance) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ▲△"));
  constexpr int64_t kPress = 1000;
  struct Case {
    const char* trace;
    int64_t release;  // the click's release, which the pause follows; 0: the frame that took the advance
    double pauseMs;
  };
  const Case cases[] = {
      {"1000 key SPACE down\n1030 key SPACE up\n", 0, 50},
      {"1000 key LCONTROL down\n1030 key LCONTROL up\n", 0, 50},
      {"1000 key RCONTROL down\n1030 key RCONTROL up\n", 0, 50},
      {"1000 key LEFT down\n1030 key LEFT up\n", 0, 50},
      {"1000 wheel -1\n", 0, 50},
      {"1000 down left\n1100 up left\n", 1100, 50},
      {"1000 key RETURN down\n1030 key RETURN up\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const std::string frames = dir.path() + "/frames";
    std::filesystem::remove_all(frames);
    std::filesystem::create_directories(frames);
    HeadlessOptions options;
    options.events = ParseInputTrace(c.trace);
    options.quietMs = 500;
    options.framesDirectory = frames;
    options.framesFrom = kPress - 100;
    {
      HeadlessBackend backend(options);
      Kit kit(backend, dir.path());
      Engine engine(kit, backend);
      RunEngine(engine);
    }
    // "frame ms" a line: the ▲ wait's frames, the one that took the
    // advance, then the △'s single present.
    std::ifstream index(frames + "/index.txt");
    std::vector<int64_t> times;
    for (int64_t frame, ms; index >> frame >> ms;) times.push_back(ms);
    ASSERT_GE(times.size(), 3u);
    const int64_t took = times[times.size() - 2], next = times.back();
    // A turn of the loop pumps twice, 1 ms apart, then presents: the press
    // is taken by the first turn whose pumps come after it.
    EXPECT_GE(took, kPress + 16) << "taken by the frame of the first turn that pumped after the press";
    EXPECT_LE(took, kPress + 34) << "taken by the frame of the first turn that pumped after the press";
    const int64_t from = c.release != 0 ? c.release : took;
    EXPECT_NEAR(static_cast<double>(next - from), c.pauseMs + 1000.0 / 60, 1) << "the next frame at " << next;
  }
}

TEST_F(EngineTest, FourBackwardNotchesAdvanceAPageAndOneDoesNot) {
  Config("30\r\n0\r\n");
  Script(Sjis(Repeat("あ", 304) + "い△"));
  EXPECT_EQ(Play("1200 wheel -1\n").state->LastPageStart, 1);
  EXPECT_EQ(Play("1200 wheel -4\n").state->LastPageStart, 305);
  EXPECT_EQ(Play("1200 wheel -2\n1300 wheel -2\n").state->LastPageStart, 305) << "four in all";
}

TEST_F(EngineTest, TheFirstFrameOfAPageShowsTextSpeedPlusOneCharacters) {
  Script(Sjis(Repeat("あ", 40)));
  struct Case {
    const char* config;
    int shown;
  };
  for (const Case& c : {Case{"1\r\n0\r\n", 2}, Case{"8\r\n0\r\n", 9}, Case{"30\r\n0\r\n", 19 + 19 + 2}}) {
    Config(c.config);
    std::filesystem::remove(dir.path() + "/first.png");
    Play("", 2000, {{16, dir.path() + "/first.png"}});
    const auto frame = Shot("first.png");
    ASSERT_EQ(frame.size(), 800u * 600u);
    int shown = 0;
    for (int slot = 0; slot < 40; ++slot) shown += SlotInked(frame, 740 - 44 * (slot / 19), 30 + 28 * (slot % 19));
    EXPECT_EQ(shown, c.shown) << c.config;
  }
}

TEST_F(EngineTest, TheCloseBoxEndsWithStatusZero) {
  Script(Sjis(Repeat("あ", 2000)));
  const GameRun run = Play("500 close\n", 100000);
  EXPECT_EQ(run.status, 0);
  EXPECT_LT(run.presents, 40) << "ended at once, about 500 ms in";
}

TEST_F(EngineTest, StartupCreatesConfigAndReadsItsLines) {
  Script(Sjis("あ"));
  Play("", 100);
  std::ifstream in(dir.path() + "/config.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "1\r\n0\r\n");
  Config("30\r\n");
  const GameRun oneLine = Play("", 100);
  EXPECT_EQ(oneLine.state->TextSpeed, 30);
  EXPECT_EQ(oneLine.state->SkipLineWait, 30) << "one line: both settings take its value";
  Config(" -5x\r\nabc\r\n");
  const GameRun odd = Play("", 100);
  EXPECT_EQ(odd.state->TextSpeed, -5);
  EXPECT_EQ(odd.state->SkipLineWait, 0);
  Config("99999999999\r\n-99999999999\r\n");
  const GameRun huge = Play("", 100);
  EXPECT_EQ(huge.state->TextSpeed, INT32_MAX) << "clamped to 32 bits";
  EXPECT_EQ(huge.state->SkipLineWait, INT32_MIN);
}

TEST_F(EngineTest, FadeInStagePresentsEighteenFrames) {
  Script(Sjis("あ"));
  StartedEngine started(dir.path());
  HeadlessBackend& backend = started.backend;
  Engine& engine = started.engine;
  const int64_t before = backend.Presents();
  FadeInStage(engine);
  EXPECT_EQ(backend.Presents() - before, 18);
}

TEST_F(EngineTest, GlyphPicturesLandAtTheirOffsets) {
  // Each glyph picture is a 2x2 square of its own colour; the character is
  // drawn in the first slot (740, 30) or, for the second dash, the next.
  struct Case {
    const char* text;
    const char* picture;
    int x, y;  // where the square's top-left must land
  };
  const Case cases[] = {
      {"「", "z_ch_kakko01.png", 740 + 12, 30 + 12}, {"」", "z_ch_kakko02.png", 740 + 8, 30 - 9},
      {"『", "z_ch_kakko03.png", 740 + 12, 30 + 12}, {"』", "z_ch_kakko04.png", 740 + 8, 30 - 9},
      {"（", "z_ch_kakko05.png", 740 + 10, 30 + 12}, {"）", "z_ch_kakko06.png", 740 + 10, 30 - 8},
      {"ー", "z_ch_cho_on.png", 740 + 10, 30 + 2},   {"～", "z_ch_cho_nyo.png", 740 + 10, 30},
      {"―", "z_ch_dash.png", 740 + 9, 30 + 2},       {"……", "z_ch_reader.png", 740 + 10, 58 + 2},
      {"――", "z_ch_dash2.png", 740 + 9, 58 - 2},
  };
  Config("30\r\n0\r\n");
  uint32_t colour = 40;
  for (const Case& c : cases) {
    colour += 17;
    const Pixel square = MakePixel(colour, 255 - colour, 90, 255);
    std::vector<Pixel> pixels(4, square);
    dir.Write(std::string("data/system/") + c.picture, EncodePng({pixels.data(), 2, 2, 2}, true));
    Script(Sjis(std::string(c.text) + "△"));
    Play("", 1000, {{16, dir.path() + "/glyph.png"}});
    const auto frame = Shot("glyph.png");
    ASSERT_EQ(frame.size(), 800u * 600u) << c.text;
    EXPECT_EQ(frame[static_cast<size_t>(c.y) * 800 + c.x], square) << c.text;
    EXPECT_EQ(frame[static_cast<size_t>(c.y + 1) * 800 + c.x + 1], square) << c.text;
    EXPECT_NE(frame[static_cast<size_t>(c.y + 2) * 800 + c.x + 2], square) << c.text;
  }
}

TEST_F(EngineTest, ThePageRecordStopsAtItsLastEntry) {
  Script(Sjis("あ"));
  StartedEngine started(dir.path());
  Engine& engine = started.engine;
  EngineState& s = engine.s();
  s.HistoryCount = kHistoryEntries - 1;
  s.ScriptCursor = 1;
  DrawChar(engine, 740, 30);
  EXPECT_EQ(s.HistoryIndex[kHistoryEntries - 1], 1);
  EXPECT_EQ(s.HistoryCount, kHistoryEntries);
  s.ScriptCursor = 1;
  DrawChar(engine, 740, 30);  // a full record: nothing written past it
  EXPECT_EQ(s.HistoryCount, kHistoryEntries);
  EXPECT_EQ(s.LastPageStart, 1);
}

// A script that runs off the end of the cell buffer (no final jump) meets
// empty cells there, never the bytes of the state that follows the buffer.
TEST_F(EngineTest, CellsPastTheBufferAreEmpty) {
  Script(Sjis("あ"));
  StartedEngine started(dir.path());
  Kit& kit = started.kit;
  Engine& engine = started.engine;
  EngineState& s = engine.s();
  auto inked = [&](int image) {
    const Surface view = kit.draw.GetImage(image)->View();
    for (int y = 0; y < view.height; ++y) {
      for (int x = 0; x < view.width; ++x) {
        if (PixelA(view.Row(y)[x]) != 0) return true;
      }
    }
    return false;
  };
  for (int32_t cursor : {kScriptCells, kScriptCells + 1, kScriptCells + 40}) {
    s.ScriptCursor = cursor;
    EXPECT_STREQ(CellString(s, cursor), "") << cursor;
    DrawChar(engine, 700, 86);
    EXPECT_FALSE(inked(s.TextLayer)) << cursor;
    s.ScriptCursor = cursor - 1;  // an annotation over the last cell and the one past it
    BuildAnnotation(engine);
    EXPECT_FALSE(inked(s.AnnotationLayer)) << cursor;
  }
}

TEST_F(EngineTest, DescribeStateNamesTheSystemsState) {
  EngineState s;
  s.ScriptCursor = 1234;
  s.PenX = 696;
  const std::string text = DescribeState(s);
  for (const char* line : {"ScriptCursor 1234\n", "PenX 696\n", "PenY 30\n", "ScriptPath data/000_0001.txt\n",
                           "HistoryCount 1\n", "TextSpeed 1\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tategaki
