// The system menu and the confirmation dialog, driven by traces: settings
// chosen and stored, the file rules, quitting, the return to the title,
// and the dialog's rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/interface_pictures.h"
#include "engine/screens_api.h"
#include "engine/startup.h"
#include "platform/draw/picture_decode.h"
#include "platform/files/file_write.h"
#include "platform/sound/sound_decode.h"
#include "engine/slot_files.h"
#include "tests/engine_fixture.h"

namespace tategaki {
namespace {

class ScreensTest : public EngineTest {
 protected:
  std::string ConfigText() {
    std::ifstream in(dir.path() + "/config.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// The page wait of a one-character page is where the menu opens.
constexpr const char* kOpen = "100 move 30 300\n";
constexpr const char* kClose = "3000 move 400 300\n3050 down left\n3100 up left\n";

TEST_F(ScreensTest, SettingsChosenInTheMenuAreStoredWhenItCloses) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ△"));
  const std::string trace = std::string(kOpen) +
                            "1000 move 160 350\n1050 down left\n1100 up left\n"  // speed 8
                            "1500 move 200 280\n1550 down left\n1600 up left\n" + kClose;
  const GameRun run = Play(trace, 1000);
  EXPECT_EQ(run.state->TextSpeed, 8);
  EXPECT_EQ(run.state->SkipLineWait, 1);
  EXPECT_EQ(ConfigText(), "8\r\n1\r\n");
}

// The menu shows the marker of the speed in force; a click moves it at
// once, and frames without a click show the menu unchanged.
TEST_F(ScreensTest, TheSpeedMarkerFollowsAClickAndTheMenuHoldsStillBetweenClicks) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ△"));
  std::vector<Pixel> red(20 * 20, MakePixel(255, 0, 0, 255));
  dir.Write(pictures::kMenuSpeed, EncodePng({red.data(), 20, 20, 20}, true));
  const std::string trace = std::string(kOpen) + "1000 move 160 350\n1050 down left\n1100 up left\n" + kClose;
  Play(trace, 1000,
       {{900, dir.path() + "/before.png"}, {1500, dir.path() + "/after.png"}, {2900, dir.path() + "/later.png"}});
  const auto before = Shot("before.png"), after = Shot("after.png"), later = Shot("later.png");
  ASSERT_EQ(before.size(), 800u * 600u);
  ASSERT_EQ(after.size(), 800u * 600u);
  auto markedAt = [](const std::vector<Pixel>& frame, int markerX) {
    return (frame[static_cast<size_t>(356) * 800 + markerX + 10] & 0xFFFFFF) == 0xFF0000;
  };
  EXPECT_TRUE(markedAt(before, 186)) << "speed 30 at opening";
  EXPECT_FALSE(markedAt(before, 154));
  EXPECT_TRUE(markedAt(after, 154)) << "speed 8 after the click";
  EXPECT_FALSE(markedAt(after, 186));
  EXPECT_EQ(later, after) << "nothing clicked in between";
}

// The close rectangle is (230, 0)-(800, 600), edges included; the column
// left of it is in no rectangle at y 300. After the click under test the
// speed choice 4 is clicked and then the picture: the menu that stayed open
// takes speed 4 and closes then; the menu that closed at the click keeps
// speed 8, and the later clicks fall to the page wait.
TEST_F(ScreensTest, TheCloseRectangleBeginsAtX230) {
  struct Case {
    int x, y;
    bool closes;
  };
  for (const Case& c : {Case{230, 300, true}, Case{229, 300, false}, Case{230, 0, true}, Case{799, 599, true}}) {
    Config("8\r\n0\r\n");
    Script(Sjis("あ△い△う△"));
    const std::string at = std::to_string(c.x) + " " + std::to_string(c.y);
    const std::string trace = std::string(kOpen) + "1000 move " + at + "\n1050 down left\n1100 up left\n" +
                              "1800 move 130 350\n1850 down left\n1900 up left\n" + kClose;
    const GameRun run = Play(trace, 1000);
    EXPECT_EQ(run.state->TextSpeed, c.closes ? 8 : 4) << at;
  }
}

// The demo's menu as the engine composes it: the marker of each chosen
// setting covers exactly its button's box, and the box lies inside the
// button's hot rectangle; no divider runs through or touches a label.
TEST_F(ScreensTest, TheDemoMenuMarkersSitOnTheirButtons) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(std::string(TATEGAKI_DEMO_GAME) + "/data/system")) {
    fs::create_directories(dir.path() + "/data/system");
    fs::copy_file(entry.path(), dir.path() + "/data/system/" + entry.path().filename().string());
  }
  Script(Sjis("あ△"));
  // The menu as composed with each speed in force, the ▲ setting
  // alternating: every marker is where two of them differ.
  const int speeds[] = {1, 2, 3, 4, 8, 30};
  std::vector<std::vector<Pixel>> menus;
  for (int i = 0; i < 6; ++i) {
    Config(std::to_string(speeds[i]) + "\r\n" + std::to_string(i % 2) + "\r\n");
    Play(kOpen, 300, {{800, dir.path() + "/menu.png"}});
    menus.push_back(Shot("menu.png"));
    ASSERT_EQ(menus.back().size(), 800u * 600u);
  }
  std::ifstream in(dir.path() + "/data/system/system_left.png", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto panel = DecodePng(bytes);
  ASSERT_TRUE(panel);
  struct Box {
    int x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
    void Add(int x, int y) { x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y); }
    bool operator==(const Box&) const = default;
  };
  auto print = [](const Box& b) {
    return "(" + std::to_string(b.x1) + "," + std::to_string(b.y1) + ")-(" + std::to_string(b.x2) + "," +
           std::to_string(b.y2) + ")";
  };
  constexpr Pixel kOutline = 0xC4AA6E;  // the buttons' edge and the dividers
  // The engine's hot rectangles, and the menus with and without a marker on
  // each button.
  struct Button {
    Box hot;
    int marked, unmarked;  // in `menus`
  };
  const std::vector<Button> buttons = {
      {{23, 335, 48, 375}, 0, 1},   {{55, 335, 80, 375}, 1, 0},   {{87, 335, 112, 375}, 2, 3},
      {{119, 335, 144, 375}, 3, 2}, {{151, 335, 176, 375}, 4, 5}, {{183, 335, 208, 375}, 5, 4},
      {{122, 257, 147, 297}, 0, 1}, {{190, 257, 215, 297}, 1, 0},
  };
  for (const Button& button : buttons) {
    SCOPED_TRACE("button " + print(button.hot));
    const std::vector<Pixel>& marked = menus[button.marked];
    const std::vector<Pixel>& unmarked = menus[button.unmarked];
    // Near the rectangle, the marker is where the two menus differ, and the
    // button is where the panel has its edge.
    Box marker, edge;
    for (int y = button.hot.y1 - 5; y <= button.hot.y2 + 5; ++y) {
      for (int x = button.hot.x1 - 5; x <= button.hot.x2 + 5; ++x) {
        const size_t at = static_cast<size_t>(y) * 800 + x;
        if (marked[at] != unmarked[at]) marker.Add(x, y);
        if ((panel->pixels[static_cast<size_t>(y) * 230 + x] & 0xFFFFFF) == kOutline) edge.Add(x, y);
      }
    }
    EXPECT_EQ(print(marker), print(edge)) << "the marker covers the button";
    EXPECT_TRUE(edge.x1 >= button.hot.x1 && edge.y1 >= button.hot.y1 && edge.x2 <= button.hot.x2 &&
                edge.y2 <= button.hot.y2)
        << print(edge) << " inside the hot rectangle";
  }
  // A divider is a row of the edge colour, a little translucent, across the
  // panel (which fades out from x 200): unbroken, and with nothing drawn in
  // the rows beside it.
  int dividers = 0;
  for (int y = 1; y < 599; ++y) {
    int across = 0;
    for (int x = 19; x < 200; ++x) across += panel->pixels[static_cast<size_t>(y) * 230 + x] == (kOutline | 200u << 24);
    if (across < 100) continue;
    ++dividers;
    EXPECT_EQ(across, 181) << "a label runs through the divider at y " << y;
    for (const int beside : {y - 1, y + 1}) {
      for (int x = 19; x < 200; ++x) {
        EXPECT_EQ(panel->pixels[static_cast<size_t>(beside) * 230 + x], panel->pixels[static_cast<size_t>(beside) * 230 + 10])
            << "something drawn beside the divider at y " << y << ", x " << x;
      }
    }
  }
  EXPECT_GE(dividers, 3);
}

TEST_F(ScreensTest, AHeadlessRunEndingInsideTheMenuStillEnds) {
  Script(Sjis("あ△"));
  const GameRun run = Play(kOpen, 500);
  EXPECT_EQ(run.status, 0);
}

TEST_F(ScreensTest, OddSettingsAreShownAndStoredAsTheRulesSay) {
  Config("5\r\n2\r\n");
  Script(Sjis("あ△"));
  const GameRun run = Play(std::string(kOpen) + kClose, 1000);
  EXPECT_EQ(run.state->TextSpeed, 5) << "a speed the menu does not offer stays";
  EXPECT_EQ(ConfigText(), "5\r\n0\r\n") << "a wait setting other than 0 or 1 becomes 0";
}

TEST_F(ScreensTest, QuittingKeepsTheOldSettings) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ△"));
  const std::string trace = std::string(kOpen) +
                            "1000 move 160 350\n1050 down left\n1100 up left\n"  // speed 8, not stored
                            "1500 move 40 470\n1550 down left\n1600 up left\n"   // quit?
                            "2500 move 300 330\n2550 down left\n";                // yes
  const GameRun run = Play(trace, 5000);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.state->TextSpeed, 8);
  EXPECT_EQ(ConfigText(), "30\r\n0\r\n");
  EXPECT_LT(run.presents, 300) << "ended at the answer, not by the quiet time";
}

TEST_F(ScreensTest, ReturnToTitleRestartsTheFirstScript) {
  Config("30\r\n0\r\n");
  dir.Write("data/scene002.txt", Sjis("かき△"));
  Script(Sjis("あ△[scene002.txt]"));
  // A click passes the title's wait and jumps; in the next scene's wait the
  // menu returns to the title, which waits again at its △.
  const std::string trace =
      "500 down left\n550 up left\n"
      "1200 move 30 300\n"
      "2200 move 40 430\n2250 down left\n2300 up left\n"  // title?
      "3000 move 300 330\n3050 down left\n3100 up left\n";  // yes
  const GameRun run = Play(trace, 3000);
  EXPECT_EQ(std::string(run.state->ScriptPath.View()), "data/000_0001.txt");
  EXPECT_EQ(run.state->ScriptCursor, 2) << "at the title's △ again";
  EXPECT_EQ(run.state->HistoryCount, 2) << "the history restarted with the title's first page";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ScreensTest, SavingWritesTheSlotsThreeFiles) {
  Config("30\r\n0\r\n");
  // A picture shown and a music playing, so that every text line of the
  // slot differs from the others; the page begins at cell 29, after the two
  // commands of 14 cells.
  std::vector<Pixel> blue(800 * 600, MakePixel(40, 60, 200, 255));
  dir.Write("data/street00.jpg", EncodePng({blue.data(), 800, 600, 800}, true));
  std::vector<int16_t> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i % 64 * 200);
  dir.Write("data/BGM_loop.wav", EncodeWav16(tone, 22050, 1));
  Script(Sjis("[street00.jpg][BGM_loop.wav]あい△う△"));
  // The picture's fade and the menu's take about 1.6 s.
  const std::string trace = std::string(kOpen) +
                            "2500 move 50 150\n2550 down left\n2600 up left\n"    // save
                            "3300 move 400 100\n3350 down left\n3400 up left\n"   // slot 1
                            "4100 move 300 330\n4150 down left\n4200 up left\n"   // yes
                            "5100 down right\n5150 up right\n";                  // leave
  Play(trace, 2000);
  // The headless clock's day, 2026-12-16, from 12:00 on; the save comes in
  // the first minute.
  const std::vector<std::string> expected = {
      Sjis("2026年12月16日 12時 0分"),
      "data/000_0001.txt",  // ScriptPath
      "data/BGM_loop.wav",  // CurrentBgmName
      "data/street00.jpg",  // PageStartPictureName
      " ", " ", " ",        // ReservedText1 to 3
      "1",                  // HistoryCount - 1
      "29",                 // LastPageStart
      "1", "1", "0",        // FrameOn, StageDimmed, TextBackOn
  };
  EXPECT_EQ(Lines(FileText(dir.path() + "/save_01.txt")), expected);
  EXPECT_EQ(Lines(FileText(dir.path() + "/save_list_01.txt")), (std::vector<std::string>{"29", "0"}));
  const std::string bmp = FileText(dir.path() + "/save01.bmp");
  EXPECT_EQ(bmp.size(), 54u + 800u * 600u * 3u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // The other slots were made empty when the screen opened.
  EXPECT_EQ(Lines(FileText(dir.path() + "/save_02.txt")), std::vector<std::string>(9, "NO DATA"));
  EXPECT_EQ(Lines(FileText(dir.path() + "/save_list_03.txt")), std::vector<std::string>{"1"});
}

TEST_F(ScreensTest, LoadingResumesAtTheTopOfTheSavedPage) {
  Config("30\r\n0\r\n");
  Script(Sjis("あい△う△"));
  // Slot 1 holds the page that begins at cell 4 (う).
  dir.Write("save_01.txt", "2026\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n1\r\n4\r\n0\r\n1\r\n1\r\n");
  dir.Write("save_list_01.txt", "4\r\n0\r\n");
  const std::string trace = std::string(kOpen) +
                            "1000 move 50 110\n1050 down left\n1100 up left\n"    // load
                            "1800 move 400 100\n1850 down left\n1900 up left\n"   // slot 1
                            "2600 move 300 330\n2650 down left\n2700 up left\n";  // yes
  const GameRun run = Play(trace, 3000);
  EXPECT_EQ(run.state->ScriptCursor, 5) << "at the △ after う";
  EXPECT_EQ(run.state->LastPageStart, 4);
  EXPECT_EQ(run.state->HistoryCount, 2);
  EXPECT_EQ(run.state->HistoryIndex[1], 4);
  EXPECT_EQ(run.state->FrameOn, 0);
  EXPECT_EQ(run.state->TextBackOn, 1);
  EXPECT_EQ(run.state->PendingLoadSlot, 0);
}

TEST_F(ScreensTest, LoadingTheSameSlotTwiceGivesTheSameState) {
  Config("30\r\n0\r\n");
  Script(Sjis("あい△う△"));
  dir.Write("save_01.txt", "2026\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n1\r\n4\r\n1\r\n0\r\n1\r\n");
  dir.Write("save_list_01.txt", "4\r\n0\r\n");
  auto load = [](int at) {
    auto ms = [at](int offset) { return std::to_string(at + offset) + " "; };
    return ms(0) + "move 30 300\n" + ms(900) + "move 50 110\n" + ms(950) + "down left\n" + ms(1000) + "up left\n" +
           ms(1700) + "move 400 100\n" + ms(1750) + "down left\n" + ms(1800) + "up left\n" + ms(2500) +
           "move 300 330\n" + ms(2550) + "down left\n" + ms(2600) + "up left\n";
  };
  const GameRun once = Play(load(100), 3000);
  const GameRun twice = Play(load(100) + load(6000), 3000);
  for (const GameRun* run : {&once, &twice}) {
    EXPECT_EQ(run->state->ScriptCursor, 5);
    EXPECT_EQ(run->state->LastPageStart, 4);
    EXPECT_EQ(run->state->FrameOn, 1);
  }
  EXPECT_GT(twice.presents, once.presents + 60) << "the second load ran its screens and fades";
  EXPECT_EQ(twice.state->HistoryCount, once.state->HistoryCount);
  EXPECT_EQ(twice.state->HistoryIndex, once.state->HistoryIndex);
  EXPECT_EQ(twice.state->TextBackOn, once.state->TextBackOn);
  EXPECT_EQ(twice.state->StageDimmed, once.state->StageDimmed);
}

TEST_F(ScreensTest, DeletingEmptiesTheSlotAndKeepsItsThumbnail) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ△"));
  dir.Write("save_01.txt", "2026\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n1\r\n1\r\n0\r\n1\r\n1\r\n");
  dir.Write("save_list_01.txt", "1\r\n0\r\n");
  dir.Write("save01.bmp", "thumbnail");
  const std::string trace = std::string(kOpen) +
                            "1000 move 50 150\n1050 down left\n1100 up left\n"    // save
                            "1800 move 530 139\n1850 down left\n1900 up left\n"   // slot 1's delete label
                            "2600 move 300 330\n2650 down left\n2700 up left\n"   // yes
                            "3600 down right\n3650 up right\n";
  Play(trace, 2000);
  EXPECT_EQ(Lines(FileText(dir.path() + "/save_01.txt")), std::vector<std::string>(9, "NO DATA"));
  EXPECT_EQ(Lines(FileText(dir.path() + "/save_list_01.txt")), std::vector<std::string>{"1"});
  EXPECT_EQ(FileText(dir.path() + "/save01.bmp"), "thumbnail");
}

TEST_F(ScreensTest, ASaveInterruptedBetweenItsWritesLeavesTheOldSlotLoading) {
  Config("30\r\n0\r\n");
  Script(Sjis("あい△う△"));
  const std::string oldSlot = "2026\r\ndata/000_0001.txt\r\n \r\n \r\n \r\n \r\n \r\n1\r\n4\r\n0\r\n1\r\n1\r\n";
  const std::string save = std::string(kOpen) +
                           "1000 move 50 150\n1050 down left\n1100 up left\n"    // save
                           "1800 move 400 100\n1850 down left\n1900 up left\n"   // slot 1
                           "2600 move 300 330\n2650 down left\n2700 up left\n"   // yes
                           "3600 down right\n3650 up right\n";
  const std::string load = std::string(kOpen) +
                           "1000 move 50 110\n1050 down left\n1100 up left\n"    // load
                           "1800 move 400 100\n1850 down left\n1900 up left\n"   // slot 1
                           "2600 move 300 330\n2650 down left\n2700 up left\n";  // yes
  // The crash comes before the thumbnail, before the page list, before the slot file.
  for (int whole : {0, 1, 2}) {
    SCOPED_TRACE(whole);
    dir.Write("save_01.txt", oldSlot);
    dir.Write("save_list_01.txt", "4\r\n0\r\n");
    InterruptWritesAfter(whole);
    Play(save, 2000);
    InterruptWritesAfter(-1);
    EXPECT_EQ(FileText(dir.path() + "/save_01.txt"), oldSlot);
    const GameRun run = Play(load, 3000);
    EXPECT_EQ(run.state->LastPageStart, 4) << "resumed at the old slot's page";
    EXPECT_EQ(run.state->ScriptCursor, 5);
  }
}

// A scene jump and a save agree on paths: a jump through ".." that stays in
// the game folder can be saved and resumed.
TEST_F(ScreensTest, AJumpThroughDotDotCanBeSavedAndResumed) {
  Config("30\r\n0\r\n");
  Script(Sjis("[../scene.txt]"));
  dir.Write("scene.txt", Sjis("う△え△"));
  const std::string save = std::string(kOpen) +
                           "1000 move 50 150\n1050 down left\n1100 up left\n"    // save
                           "1800 move 400 100\n1850 down left\n1900 up left\n"   // slot 1
                           "2600 move 300 330\n2650 down left\n2700 up left\n"   // yes
                           "3600 down right\n3650 up right\n";                  // leave
  const GameRun saved = Play(save, 2000);
  EXPECT_EQ(saved.state->ScriptPath.View(), "data/../scene.txt");
  EXPECT_EQ(Lines(FileText(dir.path() + "/save_01.txt"))[1], "data/../scene.txt");
  Play("", 500, {}, [](Engine& engine) { EXPECT_NE(SlotDateLine(engine, 1, 29), "") << "not NO DATA"; });
}

TEST_F(ScreensTest, SlotFilesAreOutsideInput) {
  for (const char* path : {"../secret.txt", "/etc/passwd", "\\server\\x", "C:\\game\\a.txt", "data/../../x", "",
                           "data/..", "data\\..\\..\\x.txt", "."}) {
    EXPECT_FALSE(IsGamePath(path)) << path;
  }
  for (const char* path : {"data/000_0001.txt", "data\\bg.jpg", "x..y.txt", "data/../scene.txt", "./data/x.txt",
                           "data/./a/../b.txt"}) {
    EXPECT_TRUE(IsGamePath(path)) << path;
  }

  // A slot edited by hand: a path out of the game, absurd numbers, a line
  // far longer than any field. Loading it must not go astray.
  Config("30\r\n0\r\n");
  Script(Sjis("あい△う△"));
  dir.Write("save_01.txt", "2026\r\ndata/000_0001.txt\r\n../../music.wav\r\n/etc/picture.jpg\r\n" +
                               std::string(5000, 'x') + "\r\n" + Repeat(Sjis("長"), 400) +
                               "\r\n \r\n999999999\r\n-5\r\n7\r\n1\r\n1\r\n");
  dir.Write("save_list_01.txt", "4\r\n");
  const std::string trace = std::string(kOpen) +
                            "1000 move 50 110\n1050 down left\n1100 up left\n"
                            "1800 move 400 100\n1850 down left\n1900 up left\n"
                            "2600 move 300 330\n2650 down left\n2700 up left\n";
  const GameRun run = Play(trace, 3000);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.state->LastPageStart, 1) << "-5 held to the first cell";
  EXPECT_LE(run.state->HistoryCount, kHistoryEntries);
  EXPECT_EQ(run.state->FrameOn, 7) << "kept as read: only 1 counts as on";
  EXPECT_EQ(run.state->ReservedText1.View().size(), 19u) << "the line was cut";
}

TEST_F(ScreensTest, TheDialogTakesAFreshPressInsideAButton) {
  Script(Sjis("あ"));
  HeadlessOptions options;
  // Held when the dialog opens (ignored), a press between the buttons
  // (ignored), then "no".
  options.events = ParseInputTrace(
      "0 move 300 330\n0 down left\n400 up left\n"
      "600 move 390 330\n650 down left\n700 up left\n"
      "900 move 500 330\n950 down left\n");
  HeadlessBackend backend(options);
  Kit kit(backend, dir.path());
  Engine engine(kit, backend);
  Startup(engine);
  kit.text.SetDefaultSize(17);
  kit.text.SetDefaultType(34);
  EXPECT_EQ(ConfirmDialog(engine, "?"), 0);
  EXPECT_GE(backend.ClockMs(), 950);
  const Font* font = kit.text.GetFont(kit.text.DefaultFontHandle());
  EXPECT_EQ(font->Spec().size, 24);
  EXPECT_EQ(font->Spec().type, 35);
}

}  // namespace
}  // namespace tategaki
