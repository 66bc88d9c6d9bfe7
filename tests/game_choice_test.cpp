// Which game `tategaki` plays when the reader names none: the working
// directory's, else the last one played, else the demo; a file named
// stands for the game it belongs to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "apps/game_choice.h"
#include "tests/test_support.h"

namespace tategaki {
namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string WorkingDirectory() {
  char here[PATH_MAX];
  return ::getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string();
}

// Config and data folders of its own, and the working directory given back,
// whatever the test does.
class GameChoiceTest : public ::testing::Test {
 protected:
  test::TempDir config, data, elsewhere, gameA, gameB;
  std::string start = WorkingDirectory();
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    gameA.Write("data/000_0001.txt", "A\r\n");
    gameB.Write("data/000_0001.txt", "B\r\n");
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(::chdir(start.c_str()), 0);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
  }
  void Remember(const std::string& game) { config.Write("tategaki/last-game.txt", RealPath(game) + "\n"); }
  std::string Remembered() {
    std::ifstream in(LastGameMemoryPath());
    std::string line;
    std::getline(in, line);
    return line;
  }
};

TEST_F(GameChoiceTest, LastGameMemoryIsInTheConfigFolder) {
  EXPECT_EQ(LastGameMemoryPath(), config.path() + "/tategaki/last-game.txt");
}

TEST_F(GameChoiceTest, NamedGameIsPlayedAndRemembered) {
  const GameSetup setup = EnterChosenGame(gameA.path(), false, "");
  ASSERT_EQ(setup.error, "");
  EXPECT_EQ(WorkingDirectory(), RealPath(gameA.path()));
  EXPECT_EQ(Remembered(), RealPath(gameA.path()));
}

TEST_F(GameChoiceTest, WorkingDirectoryGameComesBeforeTheLastOne) {
  Remember(gameB.path());
  ASSERT_EQ(::chdir(gameA.path().c_str()), 0);
  ASSERT_EQ(EnterChosenGame("", false, "").error, "");
  EXPECT_EQ(WorkingDirectory(), RealPath(gameA.path()));
  EXPECT_EQ(Remembered(), RealPath(gameA.path()));
}

TEST_F(GameChoiceTest, LastGameWhenTheWorkingDirectoryHoldsNone) {
  Remember(gameB.path());
  ASSERT_EQ(EnterChosenGame("", false, "").error, "");
  EXPECT_EQ(WorkingDirectory(), RealPath(gameB.path()));
}

TEST_F(GameChoiceTest, DemoWhenThereIsNoOtherGame) {
  // The test program stands in the build tree, as tategaki does, so the
  // demo is the one built beside it.
  const std::string demo = BundledDemo();
  ASSERT_NE(demo, "");
  EXPECT_EQ(demo, RealPath(TATEGAKI_DEMO_GAME));
  EXPECT_EQ(InstalledDemo(), "");
  ASSERT_EQ(EnterChosenGame("", false, "").error, "");
  EXPECT_EQ(WorkingDirectory(), demo);
}

TEST_F(GameChoiceTest, DemoWhenTheLastGameIsGone) {
  config.Write("tategaki/last-game.txt", elsewhere.path() + "/gone\n");
  ASSERT_EQ(EnterChosenGame("", false, "").error, "");
  EXPECT_EQ(WorkingDirectory(), BundledDemo());
}

TEST_F(GameChoiceTest, DemoOptionPlaysTheDemoEvenInAGame) {
  ASSERT_EQ(::chdir(gameA.path().c_str()), 0);
  EXPECT_EQ(GamesToTry("", true), std::vector<std::string>{BundledDemo()});
  ASSERT_EQ(EnterChosenGame("", true, "").error, "");
  EXPECT_EQ(WorkingDirectory(), BundledDemo());
}

TEST_F(GameChoiceTest, FileNamedStandsForItsGame) {
  EXPECT_EQ(GamesToTry(gameA.path() + "/data.dxa", false), std::vector<std::string>{gameA.path()});
  EXPECT_EQ(GamesToTry(gameA.path() + "/DATA/000_0001.txt", false),
            std::vector<std::string>{gameA.path() + "/DATA/.."});
  EXPECT_EQ(GamesToTry("data.dxa", false), std::vector<std::string>{"."});
}

TEST_F(GameChoiceTest, NamedFolderWithoutAGameSaysSoAndIsNotRemembered) {
  Remember(gameB.path());
  const GameSetup setup = EnterChosenGame(elsewhere.path(), false, "");
  EXPECT_NE(setup.error.find("no data/000_0001.txt in " + elsewhere.path()), std::string::npos) << setup.error;
  EXPECT_EQ(Remembered(), RealPath(gameB.path()));
}

// A path that cannot be a game is told as what it is, never as the folder
// above it: a typo under a game folder does not play that game.
TEST_F(GameChoiceTest, NamedPathsThatAreNoGameAreToldForWhatTheyAre) {
  elsewhere.Write("game.ZIP", "PK\x03\x04 rest of the archive");
  elsewhere.Write("download", "PK\x03\x04 a zip without its name");
  struct Case {
    std::string named, error;
  };
  const Case cases[] = {
      {elsewhere.path() + "/gone/", elsewhere.path() + "/gone/ does not exist"},
      {gameA.path() + "/dat", gameA.path() + "/dat does not exist"},
      {gameA.path() + "/data/000_0001.txt/x", gameA.path() + "/data/000_0001.txt/x does not exist"},
      {elsewhere.path() + "/game.ZIP", elsewhere.path() + "/game.ZIP is a zip archive: unpack it first"},
      {elsewhere.path() + "/download", elsewhere.path() + "/download is a zip archive: unpack it first"},
  };
  for (const Case& c : cases) {
    const GameSetup setup = EnterChosenGame(c.named, false, "");
    EXPECT_EQ(setup.error.substr(0, c.error.size()), c.error) << c.named;
  }
  EXPECT_EQ(Remembered(), "") << "nothing played";
}

}  // namespace
}  // namespace tategaki
