// The backlog viewer over a prepared page record: the page geometry and the
// cells it passes over, paging by wheel, keys and buttons with their bounds,
// the ways it closes, and its opening from the text.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/screens_api.h"
#include "engine/startup.h"
#include "tests/engine_fixture.h"

namespace tategaki {
namespace {

// Pages of 16 one-character lines: each page is 32 cells.
constexpr int kPageCells = 32;
int PageStartCell(int page) { return 1 + (page - 1) * kPageCells; }

class BacklogTest : public EngineTest {
 protected:
  struct Viewed {
    bool closed = false;         // the viewer returned (else the run ended inside it)
    int32_t lastRenderEnd = 0;   // BacklogCursor: where the last rendering stopped
    std::vector<Pixel> shot;
  };

  // Opens the viewer with pages 1..`pages` recorded and the text at cell
  // `cursor`, then runs `trace`; the frame at `shotMs` is kept.
  Viewed View(int pages, int32_t cursor, std::string_view trace, int64_t shotMs = 0) {
    HeadlessOptions options;
    options.events = ParseInputTrace(trace);
    options.quietMs = 1500;
    if (shotMs > 0) options.shots.push_back({shotMs, dir.path() + "/shot.png"});
    HeadlessBackend backend(options);
    Kit kit(backend, dir.path());
    Engine engine(kit, backend);
    Startup(engine);
    EngineState& s = engine.s();
    for (int page = 1; page <= pages; ++page) s.HistoryIndex[static_cast<size_t>(page)] = PageStartCell(page);
    s.HistoryCount = pages + 1;
    s.ScriptCursor = cursor;
    Viewed viewed;
    try {
      BacklogViewer(engine);
      viewed.closed = true;
    } catch (const ProgramEnd&) {
    }
    viewed.lastRenderEnd = s.BacklogCursor;
    if (shotMs > 0) viewed.shot = Shot("shot.png");
    return viewed;
  }

  // Whether the 22x22 box at (x, y) holds any light pixel.
  static bool Inked(const std::vector<Pixel>& frame, int x, int y, int w = 22, int h = 22) {
    for (int py = y; py < y + h; ++py) {
      for (int px = x; px < x + w; ++px) {
        const Pixel p = frame[static_cast<size_t>(py) * 800 + px];
        if (((p >> 16) & 0xFF) > 0x60) return true;
      }
    }
    return false;
  }
  // A character drawn with its top-left reference at slot (x, y).
  static bool SlotInked(const std::vector<Pixel>& frame, int x, int y) { return Inked(frame, x + 3, y + 3); }
};

TEST_F(BacklogTest, DrawsTheNewestPageUpToTheCharacterBeingRead) {
  // Column 1: a wait mark, a command and an annotation are passed over.
  // Column 2: 19 characters and a hanging "。" in the last row; its line
  // end then makes column 3 an empty one.
  // Column 4: 20 characters; the 20th does not hang and opens column 5.
  // Column 6: the text stops at the character being read.
  Script(Sjis("あ▲い") + "[0123456789abc" + Sjis("う{かな}え\r\n") + Sjis(Repeat("あ", 19) + "。\r\n") +
         Sjis(Repeat("い", 20) + "\r\n") + Sjis("おかきくけこ"));
  const int32_t kaCell = 1 + 24 + 21 + 21 + 1;  // "か" of the last line
  const Viewed viewed = View(1, kaCell, "", 400);
  ASSERT_FALSE(viewed.shot.empty());
  const auto& f = viewed.shot;
  auto column = [](int n) { return 740 - 44 * (n - 1); };
  auto row = [](int n) { return 10 + 28 * (n - 1); };
  for (int r = 1; r <= 4; ++r) EXPECT_TRUE(SlotInked(f, column(1), row(r))) << "column 1 row " << r;
  EXPECT_FALSE(SlotInked(f, column(1), row(5)));
  for (int r = 1; r <= 19; ++r) EXPECT_TRUE(SlotInked(f, column(2), row(r))) << "column 2 row " << r;
  EXPECT_TRUE(Inked(f, column(2) + 15, 543, 24, 12)) << "the hanging mark at (x + 15, y - 15)";
  EXPECT_FALSE(SlotInked(f, column(3), row(1)));
  for (int r = 1; r <= 19; ++r) EXPECT_TRUE(SlotInked(f, column(4), row(r))) << "column 4 row " << r;
  EXPECT_FALSE(Inked(f, column(4), 543, 40, 12)) << "no character in the last row";
  EXPECT_TRUE(SlotInked(f, column(5), row(1)));
  EXPECT_FALSE(SlotInked(f, column(5), row(2)));
  EXPECT_TRUE(SlotInked(f, column(6), row(1)));
  EXPECT_TRUE(SlotInked(f, column(6), row(2)));
  EXPECT_FALSE(SlotInked(f, column(6), row(3)));
  EXPECT_EQ(viewed.lastRenderEnd, kaCell + 1);
}

// Five full pages recorded; the text is at the third cell of page 5.
constexpr int kPages = 5;
const int32_t kReading = PageStartCell(5) + 4;

struct PagingCase {
  const char* name;
  std::string trace;
  bool closes;
  int lastPage;  // the page the last rendering showed
};

std::string Click(int ms, int x, int y) {
  return std::to_string(ms) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(ms + 20) + " down left\n" + std::to_string(ms + 60) + " up left\n";
}
std::string Key(int ms, const char* key) {
  return std::to_string(ms) + " key " + key + " down\n" + std::to_string(ms + 60) + " key " + key + " up\n";
}

TEST_F(BacklogTest, PagesByWheelKeysAndButtonsWithinTheRecord) {
  const PagingCase cases[] = {
      {"forward wheel turns one page older", "500 wheel 1\n", false, 4},
      {"Right arrow turns one page older", Key(500, "RIGHT"), false, 4},
      {"one page older button", Click(500, 400, 570), false, 4},
      {"five pages older stops at page 1", Click(500, 470, 580), false, 1},
      {"older on page 1 renders page 1 again", Click(500, 470, 580) + Click(1000, 400, 570), false, 1},
      {"forward wheel on page 1 stays there", Click(500, 470, 580) + "1000 wheel 1\n", false, 1},
      {"backward wheel turns newer", "500 wheel 1\n1000 wheel 1\n1500 wheel -1\n", false, 4},
      {"turns made during the fade are dropped", "500 wheel 1\n600 wheel 1\n", false, 4},
      {"Left arrow turns newer", Key(500, "RIGHT") + Key(1000, "RIGHT") + Key(1500, "LEFT"), false, 4},
      {"five newer from the third newest stops at the newest",
       Click(500, 400, 570) + Click(1000, 400, 570) + Click(1500, 240, 580), false, 5},
      {"one newer on the newest renders it again", Click(500, 300, 578), false, 5},
      {"button edges count", Click(500, 385, 560) + Click(1000, 441, 591), false, 3},
      {"just outside a button does nothing", Click(500, 384, 570) + Click(1000, 442, 591), false, 5},
      {"backward wheel on the newest closes", "500 wheel -1\n", true, 5},
      {"Left arrow on the newest closes", Key(500, "LEFT"), true, 5},
      {"close button", Click(500, 600, 580), true, 5},
      {"right button alone closes", "500 down right\n560 up right\n", true, 5},
      {"Escape closes", Key(500, "ESCAPE"), true, 5},
      {"Up arrow closes", Key(500, "UP"), true, 5},
      {"Down arrow closes after paging", "500 wheel 1\n" + Key(1000, "DOWN"), true, 4},
  };
  std::string script;
  for (int line = 0; line < 16 * kPages; ++line) script += Sjis("あ\r\n");
  Script(script);
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Viewed viewed = View(kPages, kReading, c.trace);
    EXPECT_EQ(viewed.closed, c.closes);
    const int32_t end = c.lastPage == kPages ? kReading + 1 : PageStartCell(c.lastPage) + kPageCells;
    EXPECT_EQ(viewed.lastRenderEnd, end);
  }
}

TEST_F(BacklogTest, OpensBeforeAnyPageIsRecorded) {
  Script(Sjis("あいう"));
  const Viewed viewed = View(0, 2, Key(500, "ESCAPE"));
  EXPECT_TRUE(viewed.closed);
  EXPECT_EQ(viewed.lastRenderEnd, 3) << "from cell 0 on to the character being read";
}

TEST_F(BacklogTest, OpensOnAForwardWheelTurnInAWaitAndLeavesTheStoryAsItWas) {
  Script(Sjis("あい△う"));
  const GameRun run = Play("500 wheel 1\n" + Key(1500, "ESCAPE") + "2500 down left\n2560 up left\n", 1000);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.state->BacklogCursor, 4) << "the page drawn up to the wait mark, not the character after it";
  EXPECT_GT(run.state->ScriptCursor, 4) << "the wait went on where it was";
  EXPECT_EQ(run.state->HistoryCount, 2);
}

}  // namespace
}  // namespace tategaki
