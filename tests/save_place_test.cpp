// Where a game keeps its settings, saves and log: the game folder when it
// can be written, else the reader's data folder, else where the player
// said; and a game in a read-only folder saves and resumes from there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "apps/run_game.h"
#include "engine/slot_files.h"
#include "platform/files/file_reader.h"
#include "platform/files/file_write.h"
#include "platform/files/save_place.h"
#include "tests/engine_fixture.h"

namespace tategaki {
namespace {

// Points XDG_DATA_HOME at a scratch folder and undoes the read-only
// simulation, whatever the test does.
class SavePlaceTest : public EngineTest {
 protected:
  test::TempDir home;
  std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  void SetUp() override { ::setenv("XDG_DATA_HOME", home.path().c_str(), 1); }
  void TearDown() override {
    SimulateReadOnlyDirectory("");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", oldHome.c_str(), 1);
  }
};

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A page wait is where the menu opens.
constexpr const char* kSaveInSlot1 =
    "100 move 30 300\n"
    "1000 move 50 150\n1050 down left\n1100 up left\n"   // save
    "1800 move 400 100\n1850 down left\n1900 up left\n"  // slot 1
    "2600 move 300 330\n2650 down left\n2700 up left\n"  // yes
    "3600 down right\n3650 up right\n";                 // leave
// On past the first wait, then back to it by loading slot 1.
constexpr const char* kOnThenLoadSlot1 =
    "500 down left\n550 up left\n"
    "1100 move 30 300\n"
    "2000 move 50 110\n2050 down left\n2100 up left\n"   // load
    "2800 move 400 100\n2850 down left\n2900 up left\n"  // slot 1
    "3600 move 300 330\n3650 down left\n3700 up left\n";  // yes

TEST_F(SavePlaceTest, AReadOnlyGameSavesAndResumesFromTheDataFolder) {
  Config("30\r\n0\r\n");  // shipped with the game: read, never written over
  Script(Sjis("あい△う△"));
  SimulateReadOnlyDirectory(dir.path());

  const SavePlace place = ChooseSavePlace(dir.path(), "");
  EXPECT_EQ(place.error, "");
  EXPECT_EQ(place.directory, DataFolderFor(dir.path()));
  EXPECT_TRUE(place.directory.starts_with(home.path() + "/tategaki/"));
  EXPECT_NE(place.notice.find(dir.path()), std::string::npos) << place.notice;
  EXPECT_NE(place.notice.find(place.directory), std::string::npos) << place.notice;

  auto run = [&](const char* trace, const std::function<void(Engine&)>& atEnd) {
    HeadlessOptions options;
    options.events = ParseInputTrace(trace);
    options.quietMs = 3000;
    HeadlessBackend backend(options);
    return RunGame(backend, place, atEnd, dir.path());
  };
  run(kSaveInSlot1, [](Engine& engine) {
    EXPECT_EQ(engine.s().TextSpeed, 30) << "the game's own settings";
    EXPECT_EQ(engine.s().ScriptCursor, 3) << "saved at the first wait";
  });
  for (const char* name : {"save_01.txt", "save_list_01.txt", "save01.bmp", "save_02.txt", "Log.txt"}) {
    EXPECT_TRUE(Exists(place.directory + "/" + name)) << name;
    EXPECT_FALSE(Exists(dir.path() + "/" + name)) << name;
  }
  EXPECT_TRUE(Exists(place.directory + "/config.txt")) << "the settings, stored when the menu closed";
  std::ifstream log(place.directory + "/Log.txt");
  int said = 0;
  for (std::string line; std::getline(log, line);) said += line == place.notice;
  EXPECT_EQ(said, 1) << "the log says where, once";

  // Past the first wait the reader is at the second; loading slot 1 takes
  // the story back to the first.
  run(kOnThenLoadSlot1, [](Engine& engine) {
    EXPECT_EQ(engine.s().ScriptCursor, 3) << "at the first △ again";
    EXPECT_EQ(engine.s().HistoryCount, 2);
  });
}

TEST_F(SavePlaceTest, AWritableGameFolderKeepsItsFilesAsOnWindows) {
  Script(Sjis("あ△"));
  const SavePlace place = ChooseSavePlace(dir.path(), "");
  EXPECT_EQ(place.directory, "");
  EXPECT_EQ(place.notice, "");
  HeadlessOptions options;
  options.events = ParseInputTrace(kSaveInSlot1);
  HeadlessBackend backend(options);
  RunGame(backend, place, nullptr, dir.path());
  EXPECT_TRUE(Exists(dir.path() + "/save_01.txt"));
  EXPECT_TRUE(Exists(dir.path() + "/Log.txt"));
  EXPECT_FALSE(Exists(home.path() + "/tategaki"));
}

TEST_F(SavePlaceTest, EachGameHasAFolderOfItsOwn) {
  test::TempDir games;
  std::filesystem::create_directories(games.path() + "/a/game");
  std::filesystem::create_directories(games.path() + "/b/game");
  const std::string a = DataFolderFor(games.path() + "/a/game");
  EXPECT_TRUE(a.starts_with(home.path() + "/tategaki/game-")) << a;
  EXPECT_NE(a, DataFolderFor(games.path() + "/b/game")) << "same name, other game";
  EXPECT_EQ(a, DataFolderFor(games.path() + "/b/../a/game/")) << "the same game however it is named";

  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::setenv("HOME", home.path().c_str(), 1);
  EXPECT_TRUE(DataFolderFor(games.path() + "/a/game").starts_with(home.path() + "/.local/share/tategaki/"))
      << "a relative XDG_DATA_HOME is ignored";
}

TEST_F(SavePlaceTest, TheChosenFolderOrTheReasonNone) {
  // --save-dir: made when missing, used even when the game could be written.
  const SavePlace chosen = ChooseSavePlace(dir.path(), home.path() + "/mine/saves");
  EXPECT_EQ(chosen.error, "");
  EXPECT_TRUE(chosen.chosen);
  EXPECT_FALSE(ChooseSavePlace(dir.path(), "").chosen);
  EXPECT_EQ(chosen.directory, home.path() + "/mine/saves");
  EXPECT_TRUE(std::filesystem::is_directory(chosen.directory));

  SimulateReadOnlyDirectory(home.path());
  const SavePlace refused = ChooseSavePlace(dir.path(), home.path() + "/other");
  EXPECT_NE(refused.error.find(home.path() + "/other"), std::string::npos) << refused.error;
  EXPECT_NE(refused.error.find("Read-only file system"), std::string::npos) << refused.error;

  // Nowhere to write: the game still plays, and the reason is given.
  SimulateReadOnlyDirectory(std::filesystem::path(dir.path()).parent_path());
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  const SavePlace nowhere = ChooseSavePlace(dir.path(), "");
  EXPECT_EQ(nowhere.directory, "");
  EXPECT_NE(nowhere.error.find("settings and saves are not kept"), std::string::npos) << nowhere.error;
}

// A save place the reader chose shows its own slots alone, never the game
// folder's; the place taken for a game folder that cannot be written still
// shows the saves that came with the game. Other files at the top (the
// settings, the game's own) are read from the game folder as before.
TEST_F(SavePlaceTest, AChosenSavePlaceIsTheOnlyOneItsSlotsAreReadFrom) {
  dir.Write("save_01.txt", "the game folder's slot");
  dir.Write("save01.bmp", "BM");
  dir.Write("config.txt", "4\r\n0\r\n");
  test::TempDir saves;
  saves.Write("save_02.txt", "the chosen folder's slot");
  KitLog log;
  auto text = [](const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
  };
  struct Case {
    std::function<bool(std::string_view)> onlyThere;
    const char* slot1;
  };
  const Case cases[] = {{IsSlotFileName, "(none)"}, {nullptr, "the game folder's slot"}};
  for (const Case& c : cases) {
    FileReader reader(log, dir.path());
    reader.SetSaveDirectory(saves.path(), c.onlyThere);
    EXPECT_EQ(text(reader.PeekWholeFile("save_01.txt")), c.slot1);
    EXPECT_EQ(reader.Open("save_01.txt") > 0, c.onlyThere == nullptr);
    EXPECT_EQ(reader.Open("save01.bmp") > 0, c.onlyThere == nullptr);
    EXPECT_EQ(text(reader.PeekWholeFile("save_02.txt")), "the chosen folder's slot");
    EXPECT_EQ(text(reader.PeekWholeFile("config.txt")), "4\r\n0\r\n");
  }
  EXPECT_FALSE(IsSlotFileName("save_04.txt"));
  EXPECT_TRUE(IsSlotFileName("save_list_03.txt"));
}

}  // namespace
}  // namespace tategaki
