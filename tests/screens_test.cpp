// The system menu and the confirmation dialog, driven by traces: settings
// chosen and stored, the file rules, quitting, the return to the title,
// and the dialog's rules.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/screens_api.h"
#include "engine/startup.h"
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
