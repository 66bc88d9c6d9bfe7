// The reader's room: auto mode, skipping what was read, the mode mark,
// screenshots and the key help, played headless on the virtual clock; and
// the rule that a reader who never touches them gets what the original
// gives, frame for frame, sample for sample, file for file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/engine_fixture.h"
#include "engine/script_buffer.h"
#include "reader/reader_room.h"

namespace tategaki {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<Pixel> PngPixels(const std::string& path) {
  const std::string bytes = FileBytes(path);
  const auto picture = DecodePng(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return picture ? picture->pixels : std::vector<Pixel>{};
}

// When the engine sat at each of a script's wait marks: the virtual time
// the cursor was first seen on the mark, and first seen past it. (While
// skipping, most pumps stay in the room, and the cursor is seen less often.)
struct WaitTimes {
  std::map<int32_t, int64_t> reached, passed;
  void See(const EngineState& s, int64_t ms, const std::vector<int32_t>& marks) {
    for (int32_t cell : marks) {
      if (s.ScriptCursor == cell && !reached.count(cell)) reached[cell] = ms;
      if (s.ScriptCursor > cell && !passed.count(cell)) passed[cell] = ms;
    }
  }
  int64_t Lasted(int32_t cell) const { return passed.at(cell) - reached.at(cell); }
};

struct RoomRun {
  GameRun game;
  bool autoOn = false, skipOn = false;
  std::vector<std::string> screenshots;
  uint64_t frameDigest = 0;
  std::vector<int16_t> audio;
  size_t marks = 0;
};

class ReaderTest : public EngineTest {
 protected:
  test::TempDir data;  // the read marks and the pictures folder

  ReaderOptions Options() {
    ReaderOptions options;
    options.readMarksPath = data.path() + "/read-marks.txt";
    options.screenshotFolder = data.path() + "/pictures";
    options.gameName = "game";
    return options;
  }

  // Plays the game as RunGame does, with the room in front of the back end
  // (or, with `room` unset, without one). `watch` sees the engine and the
  // virtual time at every pump; true closes the window.
  RoomRun PlayRoom(std::string_view trace, const std::optional<ReaderOptions>& room, int64_t quietMs,
                   const std::function<bool(Engine&, int64_t)>& watch = nullptr, std::vector<FrameShot> shots = {},
                   const std::string& gameDirectory = {}, const std::string& saveDirectory = {}) {
    HeadlessOptions options;
    options.events = ParseInputTrace(trace);
    options.quietMs = quietMs;
    options.shots = std::move(shots);
    options.digestFrames = true;
    options.audioFile = data.path() + "/audio.wav";
    Engine* running = nullptr;
    HeadlessBackend* clock = nullptr;
    options.stopWhen = [&] { return watch && running != nullptr && watch(*running, clock->ClockMs()); };
    HeadlessBackend backend(options);
    clock = &backend;
    std::unique_ptr<ReaderRoom> front;
    if (room) front = std::make_unique<ReaderRoom>(backend, *room);
    Backend& used = front ? static_cast<Backend&>(*front) : backend;
    const std::string game = gameDirectory.empty() ? dir.path() : gameDirectory;
    Kit kit(used, game, (saveDirectory.empty() ? game : saveDirectory) + "/Log.txt");
    if (!saveDirectory.empty()) kit.files.SetSaveDirectory(saveDirectory);
    Engine engine(kit, used);
    if (front) front->Attach(engine);
    running = &engine;
    RoomRun run;
    run.game.status = RunEngine(engine);
    running = nullptr;
    if (front) {
      front->Detach();
      run.autoOn = front->AutoOn();
      run.skipOn = front->SkipOn();
      run.screenshots = front->Screenshots();
      run.marks = front->Marks().Count();
    }
    run.game.state = std::move(engine.state);
    run.game.presents = backend.Presents();
    for (const std::string& line : kit.log.Lines()) run.game.log += line + "\n";
    run.frameDigest = backend.FrameDigest();
    run.audio = backend.Audio();
    return run;
  }

  void Sound(const std::string& path, double seconds) {
    std::vector<int16_t> samples;
    for (int i = 0; i < static_cast<int>(22050 * seconds); ++i) {
      samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05)));
    }
    dir.Write(path, EncodeWav16(samples, 22050, 1));
  }
};

// Auto mode's rule: base + per character x the characters drawn since the
// previous wait (defaults 1000 ms and 60 ms).
int64_t AutoWait(int64_t characters) { return 1000 + 60 * characters; }

TEST_F(ReaderTest, AutoModeReachesTheEndAndEachWaitLastsTheFormula) {
  Config("1\r\n0\r\n");
  // あいう▲ (3 characters) かきくけこ△ (5) さ CR LF し▲ (2), then ■ at 15.
  Script(Sjis("あいう▲かきくけこ△さ\r\nし▲■"));
  const std::vector<int32_t> marks = {4, 10, 14};
  WaitTimes times;
  ReaderOptions options = Options();
  options.autoOnStart = true;
  const RoomRun run = PlayRoom("", options, 60000, [&](Engine& engine, int64_t ms) {
    times.See(engine.s(), ms, marks);
    return engine.s().ScriptCursor == 15;  // the end
  });
  ASSERT_EQ(run.game.state->ScriptCursor, 15) << "no input, and auto mode reached the end";
  const std::map<int32_t, int64_t> characters = {{4, 3}, {10, 5}, {14, 2}};
  for (const auto& [cell, count] : characters) {
    // The wait begins when its text is shown: a ▲ presents twice first.
    const int64_t lasted = times.Lasted(cell);
    EXPECT_GE(lasted, AutoWait(count)) << "wait at cell " << cell;
    EXPECT_LE(lasted, AutoWait(count) + 60) << "wait at cell " << cell;
  }
  EXPECT_TRUE(run.autoOn);
}

TEST_F(ReaderTest, AutoModeSettingsChangeTheFormula) {
  Config("30\r\n0\r\n");
  Script(Sjis("あいうえ△■"));
  ReaderOptions options = Options();
  options.settings = ParseReaderSettings("[auto]\nbase_ms = 400\nper_character_ms = 25\nstart = yes\n");
  WaitTimes times;
  PlayRoom("", options, 60000, [&](Engine& engine, int64_t ms) {
    times.See(engine.s(), ms, {5});
    return engine.s().ScriptCursor == 6;
  });
  EXPECT_GE(times.Lasted(5), 400 + 25 * 4);
  EXPECT_LE(times.Lasted(5), 400 + 25 * 4 + 20);
}

TEST_F(ReaderTest, AutoModeWaitsForASoundEffectStartedInTheStretch) {
  Config("30\r\n0\r\n");
  Sound("data/se_long0.wav", 3.0);
  // あ, then a 3 s effect played in the background, then い and the wait.
  Script(Sjis("あ[se_long0.wa3]い▲■"));
  const int32_t command = 2, wait = 17;
  WaitTimes times;
  ReaderOptions options = Options();
  options.autoOnStart = true;
  PlayRoom("", options, 60000, [&](Engine& engine, int64_t ms) {
    times.See(engine.s(), ms, {command, wait});
    return engine.s().ScriptCursor == 18;
  });
  ASSERT_TRUE(times.passed.count(wait));
  const int64_t effectEnds = times.reached.at(command) + 3000;
  EXPECT_GT(times.Lasted(wait), AutoWait(2)) << "longer than the formula alone";
  EXPECT_GE(times.passed.at(wait), effectEnds);
  EXPECT_LE(times.passed.at(wait), effectEnds + 100);
}

TEST_F(ReaderTest, AClickStopsAutoMode) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ▲い▲う▲■"));
  ReaderOptions options = Options();
  options.autoOnStart = true;
  // The click passes the first wait (as a click does) and stops auto mode:
  // the second wait waits until the end of the run.
  const RoomRun run = PlayRoom("300 down left\n380 up left\n", options, 8000);
  EXPECT_FALSE(run.autoOn);
  EXPECT_EQ(run.game.state->ScriptCursor, 4) << "at the second ▲";
}

TEST_F(ReaderTest, TheAKeyTogglesAutoModeInTheTrace) {
  Config("30\r\n0\r\n");
  Script(Sjis("あ▲い▲う▲■"));
  const RoomRun on = PlayRoom("500 key A down\n550 key A up\n", Options(), 8000);
  EXPECT_TRUE(on.autoOn);
  EXPECT_EQ(on.game.state->ScriptCursor, 7) << "at the end";
  const RoomRun twice = PlayRoom("500 key A down\n550 key A up\n700 key A down\n750 key A up\n", Options(), 8000);
  EXPECT_FALSE(twice.autoOn);
  EXPECT_EQ(twice.game.state->ScriptCursor, 2) << "still at the first ▲";
}

// A script of four waits: ▲ at 2, △ at 4, ▲ at 6, △ at 8, ■ at 9.
constexpr const char* kFourWaits = "あ▲い△う▲え△■";

TEST_F(ReaderTest, ASecondPlaySkipsWhatTheFirstClickedPastAndStopsAtTheFirstWaitNotPassed) {
  Config("1\r\n0\r\n");
  Script(Sjis(kFourWaits));
  // The first play clicks past the first two waits only.
  const RoomRun first = PlayRoom("1000 down left\n1080 up left\n2000 down left\n2080 up left\n", Options(), 1000);
  ASSERT_EQ(first.game.state->ScriptCursor, 6);
  EXPECT_EQ(first.marks, 2u);
  // The second presses Tab at once.
  WaitTimes times;
  const RoomRun second = PlayRoom("100 key TAB down\n150 key TAB up\n", Options(), 3000, [&](Engine& engine, int64_t ms) {
    times.See(engine.s(), ms, {2, 4, 6});
    return false;
  });
  EXPECT_EQ(second.game.state->ScriptCursor, 6) << "stopped at the third wait, which was never passed";
  EXPECT_FALSE(second.skipOn) << "skipping stopped by itself";
  EXPECT_LT(times.passed.at(4), 400) << "the read waits passed without waiting";
}

TEST_F(ReaderTest, SkippingStopsBeforeTheTextThatWasNeverRead) {
  Config("1\r\n0\r\n");
  Script(Sjis(kFourWaits));
  PlayRoom("1000 down left\n1080 up left\n2000 down left\n2080 up left\n", Options(), 1000);
  ReaderOptions options = Options();
  int32_t lastCursor = 0;
  std::vector<std::pair<int32_t, int64_t>> cursorTimes;
  PlayRoom("100 key TAB down\n150 key TAB up\n", options, 3000, [&](Engine& engine, int64_t ms) {
    if (engine.s().ScriptCursor != lastCursor) cursorTimes.push_back({lastCursor = engine.s().ScriptCursor, ms});
    return false;
  });
  // Drawn as usual: う is shown at least a frame after the second wait passed.
  int64_t passedSecond = -1, drewFifth = -1;
  for (const auto& [cursor, ms] : cursorTimes) {
    if (cursor == 5 && passedSecond < 0) passedSecond = ms;
    if (cursor == 6 && drewFifth < 0) drewFifth = ms;
  }
  ASSERT_GE(passedSecond, 0);
  ASSERT_GE(drewFifth, 0);
  EXPECT_GE(drewFifth - passedSecond, 16) << "a character per frame again";
}

// A controller works the room as the keys do: X toggles auto mode, the
// right trigger held skips what was read.
TEST_F(ReaderTest, APadsXAndRightTriggerWorkAutoModeAndSkipping) {
  Config("1\r\n0\r\n");
  Script(Sjis(kFourWaits));
  const RoomRun automatic = PlayRoom("500 pad x down\n580 pad x up\n", Options(), 8000);
  EXPECT_TRUE(automatic.autoOn);
  EXPECT_EQ(automatic.game.state->ScriptCursor, 9) << "at the end";

  std::filesystem::remove(data.path() + "/read-marks.txt");
  PlayRoom("1000 down left\n1080 up left\n2000 down left\n2080 up left\n", Options(), 1000);
  WaitTimes times;
  const RoomRun skipped = PlayRoom("100 axis righttrigger 32767\n", Options(), 3000, [&](Engine& engine, int64_t ms) {
    times.See(engine.s(), ms, {2, 4, 6});
    return false;
  });
  EXPECT_EQ(skipped.game.state->ScriptCursor, 6) << "stopped at the first wait never passed";
  EXPECT_LT(times.passed.at(4), 400) << "the read waits passed without waiting";
  EXPECT_FALSE(skipped.autoOn);
}

TEST_F(ReaderTest, AChangedScriptForgetsWhatWasReadInIt) {
  Config("30\r\n0\r\n");
  Script(Sjis(kFourWaits));
  PlayRoom("1000 down left\n1080 up left\n2000 down left\n2080 up left\n", Options(), 1000);
  Script(Sjis(std::string(kFourWaits) + "お"));
  const RoomRun second = PlayRoom("100 key TAB down\n150 key TAB up\n", Options(), 3000);
  EXPECT_EQ(second.game.state->ScriptCursor, 2) << "nothing of the changed script counts as read";
  EXPECT_EQ(second.marks, 0u);
  EXPECT_EQ(FileBytes(data.path() + "/read-marks.txt"), "tategaki read marks 1\n") << "its marks are gone from the file";
}

TEST_F(ReaderTest, ReadMarksSurviveALineCutShort) {
  const std::string path = data.path() + "/read-marks.txt";
  WaitPlace a{"data/000_0001.txt", 7, 'c', 2}, b{"data/000_0001.txt", 7, 'p', 4};
  std::string whole = "tategaki read marks 1\n" + ReadMarkLine(a, std::nullopt) + ReadMarkLine(b, a);
  data.Write("read-marks.txt", whole + "r 0000000000000007 data/000_0001.txt c");
  ReadMarks marks;
  marks.Open(path, [](const std::string&) { return std::optional<uint64_t>(7); });
  EXPECT_TRUE(marks.IsRead(a));
  EXPECT_TRUE(marks.IsRead(b));
  EXPECT_EQ(marks.ReadAfter(a), b);
  EXPECT_FALSE(marks.ReadAfter(b));
  EXPECT_EQ(FileBytes(path), whole) << "the cut line is dropped, the rest kept";
  EXPECT_EQ(ParseReadMarkLine(ReadMarkLine(b, a).substr(0, ReadMarkLine(b, a).size() - 1))->first, b);
  WaitPlace odd{std::string("data/\x82\xa0 %.txt"), 1, 'e', 99};
  const std::string line = ReadMarkLine(odd, std::nullopt);
  EXPECT_EQ(line.find("\x82"), std::string::npos) << "no byte outside printable ASCII: " << line;
  EXPECT_EQ(ParseReadMarkLine(line.substr(0, line.size() - 1))->first, odd);
}

// A script saved as UTF-8 plays as the original plays it (mojibake), with
// one line on stderr pointing to the checker; Shift-JIS and plain ASCII
// say nothing.
TEST_F(ReaderTest, AScriptSavedAsUtf8IsToldOnceOnStderr) {
  Config("30\r\n0\r\n");
  struct Case {
    std::string script;
    bool told;
  };
  const Case cases[] = {
      {"\xe3\x81\x82\xe3\x80\x80\xe3\x81\x84\r\n", true},  // あ　い in UTF-8
      {Sjis("あ　い△"), false},
      {"abc\r\n", false},
  };
  for (const Case& c : cases) {
    Script(c.script);
    testing::internal::CaptureStderr();
    PlayRoom("", Options(), 500);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line =
        "tategaki: data/000_0001.txt is saved as UTF-8, but the engine reads Shift-JIS, so its text shows garbled; "
        "tategaki-check names it and says how to convert it\n";
    EXPECT_EQ(said.find(line) != std::string::npos, c.told) << said;
    if (c.told) {
      EXPECT_EQ(said.find(line), said.rfind(line)) << "told once";
    }
  }
}

// Two instances of one game: the second rewrites the file (a script of
// the first changed), the first goes on appending; nothing it appends
// afterwards is lost to the file the second left.
TEST_F(ReaderTest, TwoInstancesKeepEachOthersMarks) {
  const std::string path = data.path() + "/read-marks.txt";
  const WaitPlace a{"data/000_0001.txt", 7, 'c', 2}, b{"data/000_0001.txt", 7, 'p', 4},
      old{"data/000_0002.txt", 9, 'c', 3};
  auto digests = [](const std::string& script) {
    return std::optional<uint64_t>(script == "data/000_0002.txt" ? 10 : 7);
  };
  ReadMarks first;
  first.Open(path, [](const std::string&) { return std::optional<uint64_t>(); });
  ASSERT_TRUE(first.MarkRead(old, std::nullopt));
  ASSERT_TRUE(first.MarkRead(a, std::nullopt));
  ReadMarks second;
  second.Open(path, digests);  // 000_0002.txt changed: the file is written anew
  EXPECT_FALSE(second.IsRead(old));
  ASSERT_TRUE(first.MarkRead(b, a));
  ReadMarks third;
  third.Open(path, digests);
  EXPECT_TRUE(third.IsRead(a));
  EXPECT_TRUE(third.IsRead(b)) << "the first's append after the rewrite went to a file no longer there";
  EXPECT_EQ(third.ReadAfter(a), b);
}

TEST_F(ReaderTest, AKilledProcessLosesNothingAlreadyRecorded) {
  Config("30\r\n0\r\n");
  Script(Sjis(kFourWaits));
  data.Write("trace.txt", "1000 down left\n1080 up left\n2000 down left\n2080 up left\n");
  const std::string xdg = data.path() + "/xdg";
  const std::string saves = data.path() + "/saves";
  std::filesystem::create_directories(saves);
  // The replay, left waiting at the third wait for a long virtual while.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    const std::string trace = data.path() + "/trace.txt";
    ::execl(TATEGAKI_REPLAY, TATEGAKI_REPLAY, dir.path().c_str(), "--input", trace.c_str(), "--quiet-ms",
            "100000000", "--save-dir", saves.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A replay keeps its read marks in its save place.
  const std::string path = saves + "/read-marks.txt";
  std::string recorded;
  for (int tries = 0; tries < 600; ++tries) {
    recorded = FileBytes(path);
    if (std::count(recorded.begin(), recorded.end(), '\n') >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the replay was still running when killed";
  ASSERT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), 3) << recorded;
  EXPECT_EQ(FileBytes(path), recorded) << "everything recorded is on disk";
  // And a second play skips what the killed one clicked past.
  ReaderOptions options = Options();
  options.readMarksPath = path;
  const RoomRun second = PlayRoom("100 key TAB down\n150 key TAB up\n", options, 3000);
  EXPECT_EQ(second.game.state->ScriptCursor, 6);
}

TEST_F(ReaderTest, SkippingCutsSoundEffectsShortAndTheMusicGoesOn) {
  Config("30\r\n0\r\n");
  Sound("data/BGM_song.wav", 1.0);
  Sound("data/se_long0.wav", 5.0);
  // Music, then a 5 s effect played to its end, then a wait.
  Script(Sjis("[BGM_song.wav]あ▲[se_long0.wav]い▲う▲■"));
  // Cells: the music command 1-14, あ 15, ▲ 16, the effect 17-30, い 31, ▲ 32.
  PlayRoom("1000 down left\n1080 up left\n7000 down left\n7080 up left\n", Options(), 1000);
  WaitTimes times;
  int32_t bgm = -1;
  bool musicPlays = false;
  PlayRoom("100 key TAB down\n150 key TAB up\n", Options(), 3000, [&](Engine& engine, int64_t ms) {
    times.See(engine.s(), ms, {16, 17, 32, 34});
    bgm = engine.s().BgmHandle;
    if (engine.s().ScriptCursor == 34) musicPlays = engine.kit.sound.IsPlaying(bgm) == 1;
    return false;
  });
  ASSERT_TRUE(times.passed.count(17));
  EXPECT_LT(times.passed.at(17), 1000) << "the 5 s effect was cut short";
  EXPECT_TRUE(musicPlays);
}

TEST_F(ReaderTest, TheModeMarkIsDrawnOverTheFrameOnDisplayOnly) {
  Config("30\r\n0\r\n");
  Script(Sjis("あいう▲■"));
  const std::string trace = "1000 key A down\n1050 key A up\n1400 key A down\n1450 key A up\n";
  PlayRoom(trace, Options(), 1000, nullptr,
           {{900, dir.path() + "/before.png"}, {1200, dir.path() + "/auto.png"}, {1600, dir.path() + "/after.png"}});
  const auto before = Shot("before.png"), on = Shot("auto.png"), after = Shot("after.png");
  ASSERT_EQ(on.size(), 800u * 600u);
  const MarkBox box = ModeMarkBox("AUTO");
  int changed = 0, outside = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const size_t i = static_cast<size_t>(y) * 800 + x;
      const bool in = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
      if (before[i] != on[i]) (in ? changed : outside) += 1;
    }
  }
  EXPECT_GT(changed, 0) << "the mark shows in its corner";
  EXPECT_EQ(outside, 0) << "and nowhere else";
  EXPECT_EQ(after, before) << "gone with the mode";
}

TEST_F(ReaderTest, TheOverlayNeverReachesASaveThumbnail) {
  Config("30\r\n0\r\n");
  Script(Sjis("あい△う△"));
  // F1 held from before the system menu opens to after the save: the help
  // is on display while the menu takes its capture.
  const std::string trace =
      "50 key F1 down\n"
      "100 move 30 300\n"
      "1000 move 50 150\n1050 down left\n1100 up left\n"    // save
      "1800 move 400 100\n1850 down left\n1900 up left\n"   // slot 1
      "2600 move 300 330\n2650 down left\n2700 up left\n"   // yes
      "3600 down right\n3650 up right\n"                   // leave
      "4000 key F1 up\n";
  const std::string game = dir.path();
  const RoomRun withRoom = PlayRoom(trace, Options(), 1000, nullptr, {{90, data.path() + "/help.png"}});
  const std::string thumbnail = FileBytes(game + "/save01.bmp");
  ASSERT_EQ(thumbnail.size(), 54u + 800u * 600u * 3u);
  std::filesystem::remove(game + "/save01.bmp");
  PlayRoom(trace, std::nullopt, 1000, nullptr, {{90, data.path() + "/plain.png"}});
  EXPECT_NE(PngPixels(data.path() + "/help.png"), PngPixels(data.path() + "/plain.png")) << "the help was on display";
  EXPECT_EQ(FileBytes(game + "/save01.bmp"), thumbnail) << "the thumbnail is the original's";
}

// A d-pad step in a screen shows where the focus went: a frame around the
// focused spot on display, and nothing of it in the save's thumbnail.
TEST_F(ReaderTest, ThePadsFocusIsFramedOnDisplayOnly) {
  Config("30\r\n0\r\n");
  Script(Sjis("あい△う△"));
  auto press = [](int64_t ms, const char* button) {
    return std::to_string(ms) + " pad " + button + " down\n" + std::to_string(ms + 80) + " pad " + button + " up\n";
  };
  const std::string trace = press(1000, "start") +                                      // the menu, speed 1
                            press(2000, "dpright") +                                    // speed 2
                            press(3000, "dpright") + press(3200, "dpright") + press(3400, "a") +  // speed 4
                            press(3600, "dpup") + press(3800, "dpup") + press(4000, "dpup") +
                            press(4200, "dpup") + press(4400, "a") +                    // save
                            press(5500, "dpdown") + press(5700, "a") +                  // slot 2
                            press(6700, "dpleft") + press(6900, "a") +                  // yes
                            press(8500, "b");
  const int64_t shotAt[] = {1900, 2900};
  std::optional<HotSpot> focusAt[2];
  auto watch = [&](Engine& engine, int64_t ms) {
    const InputState& input = engine.backend.input();
    for (int i = 0; i < 2; ++i) {
      if (ms <= shotAt[i] && input.padFocus >= 0) focusAt[i] = input.screen.spots[input.padFocus];
    }
    return false;
  };
  const std::string game = dir.path();
  PlayRoom(trace, Options(), 1000, watch,
           {{shotAt[0], data.path() + "/first.png"}, {shotAt[1], data.path() + "/second.png"}});
  const std::string thumbnail = FileBytes(game + "/save02.bmp");
  ASSERT_EQ(thumbnail.size(), 54u + 800u * 600u * 3u) << "the pad saved into slot 2";
  ASSERT_TRUE(focusAt[0] && focusAt[1]);
  EXPECT_NE(*focusAt[0], *focusAt[1]) << "the step moved the focus";
  const std::vector<Pixel> shots[] = {PngPixels(data.path() + "/first.png"), PngPixels(data.path() + "/second.png")};
  auto at = [](const std::vector<Pixel>& frame, int x, int y) { return frame[static_cast<size_t>(y) * 800 + x]; };
  const Pixel light = MakePixel(255, 214, 64, 255), dark = MakePixel(16, 16, 16, 255);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(shots[i].size(), 800u * 600u);
    const HotSpot& spot = *focusAt[i];
    const int midY = (spot.y1 + spot.y2) / 2, midX = (spot.x1 + spot.x2) / 2;
    EXPECT_EQ(at(shots[i], spot.x1 - 3, midY), light) << "shot " << i;
    EXPECT_EQ(at(shots[i], spot.x2 + 4, midY), light) << "shot " << i;
    EXPECT_EQ(at(shots[i], midX, spot.y1 - 3), light) << "shot " << i;
    EXPECT_EQ(at(shots[i], spot.x1 - 2, midY), dark) << "shot " << i;
    EXPECT_EQ(at(shots[i], spot.x1 - 5, midY), dark) << "shot " << i;
    const HotSpot& other = *focusAt[1 - i];
    EXPECT_NE(at(shots[i], (other.x1 + other.x2) / 2, other.y1 - 3), light) << "the mark left spot of shot " << 1 - i;
  }

  // The same presses without the room: the thumbnail is byte for byte the
  // same.
  std::filesystem::remove(game + "/save02.bmp");
  PlayRoom(trace, std::nullopt, 1000);
  EXPECT_EQ(FileBytes(game + "/save02.bmp"), thumbnail) << "the focus mark reached the thumbnail";
}

TEST_F(ReaderTest, F12WritesTheFrameToThePicturesFolderOfUserDirs) {
  Config("30\r\n0\r\n");
  Script(Sjis("あいう▲■"));
  const std::string home = data.path() + "/home", config = data.path() + "/config";
  data.Write("config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ReaderOptions options = ReaderOptionsFor(dir.path(), "", false);
  EXPECT_EQ(PicturesFolder(), home + "/Bilder");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(PicturesFolder(), home + "/Pictures") << "without user-dirs.dirs";
  savedHome.empty() ? ::unsetenv("HOME") : ::setenv("HOME", savedHome.c_str(), 1);
  if (!savedConfig.empty()) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  ASSERT_EQ(options.screenshotFolder, home + "/Bilder/tategaki");
  options.readMarksPath = data.path() + "/read-marks.txt";
  // Auto mode on (its mark on display), then F12 at 2 s of the fixed day.
  const RoomRun run = PlayRoom("1000 key A down\n1050 key A up\n2000 key F12 down\n2050 key F12 up\n", options,
                               200, nullptr, {{900, data.path() + "/plain.png"}, {2040, data.path() + "/shown.png"}});
  const std::string name = home + "/Bilder/tategaki/" + options.gameName + " 2026-12-16 12-00-02.png";
  ASSERT_EQ(run.screenshots, std::vector<std::string>{name});
  EXPECT_NE(run.game.log.find(name), std::string::npos) << "the log names the file";
  const auto shot = PngPixels(name);
  ASSERT_EQ(shot.size(), 800u * 600u);
  EXPECT_EQ(shot, PngPixels(data.path() + "/plain.png")) << "the frame on display, without the mark";
  EXPECT_NE(shot, PngPixels(data.path() + "/shown.png")) << "which the display had";
}

TEST_F(ReaderTest, SettingsAreReadFromTheirOwnFile) {
  std::vector<std::string> problems;
  const ReaderSettings settings = ParseReaderSettings(
      "# mine\n[auto]\nbase_ms = 1500\nper_character_ms=40 ; slower\nstart = yes\n[screenshots]\nfolder = /tmp/x\n"
      "[auto]\nbase_ms = soon\nspeed = 3\n",
      &problems);
  EXPECT_EQ(settings.autoBaseMs, 1500);
  EXPECT_EQ(settings.autoPerCharacterMs, 40);
  EXPECT_TRUE(settings.autoOnStart);
  EXPECT_EQ(settings.screenshotFolder, "/tmp/x");
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(ReadReaderSettings(data.path() + "/missing.ini").autoBaseMs, 1000);
}

// The hard rule: without the room's keys and options, the demo plays as it
// does without the room at all.
TEST_F(ReaderTest, WithoutItsKeysTheDemoPlaysAsWithoutTheRoom) {
  const std::string trace = FileBytes(TATEGAKI_SOURCE_DIR "/bench/demo_clicks_trace.txt");
  test::TempDir savesWith, savesWithout;
  const RoomRun with = PlayRoom(trace, Options(), 500, nullptr, {}, TATEGAKI_DEMO_GAME, savesWith.path());
  const std::string audioWith = FileBytes(data.path() + "/audio.wav");
  const RoomRun without = PlayRoom(trace, std::nullopt, 500, nullptr, {}, TATEGAKI_DEMO_GAME, savesWithout.path());
  EXPECT_EQ(with.game.presents, without.game.presents);
  EXPECT_EQ(with.frameDigest, without.frameDigest) << "every frame the same";
  EXPECT_TRUE(with.audio == without.audio) << "every sample the same";
  EXPECT_EQ(audioWith, FileBytes(data.path() + "/audio.wav"));
  EXPECT_EQ(DescribeState(*with.game.state), DescribeState(*without.game.state));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(savesWithout.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::vector<std::string> namesWith;
  for (const auto& entry : std::filesystem::directory_iterator(savesWith.path())) {
    namesWith.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::sort(namesWith.begin(), namesWith.end());
  EXPECT_EQ(namesWith, names) << "no file of the room's among the game's";
  for (const std::string& name : names) {
    EXPECT_EQ(FileBytes(savesWith.path() + "/" + name), FileBytes(savesWithout.path() + "/" + name)) << name;
  }
  EXPECT_GT(with.marks, 10u) << "the reading was recorded all the same, in its own place";
}

// Measured: the virtual time to skip the demo's route after a full read.
TEST_F(ReaderTest, SkippingTheDemoAfterAFullReadReachesItsEnd) {
  const std::string trace = FileBytes(TATEGAKI_SOURCE_DIR "/bench/demo_clicks_trace.txt");
  test::TempDir saves;
  int64_t readEnd = -1, skipEnd = -1;
  auto atEnd = [](const EngineState& s) {
    return s.ScriptPath.View() == "data/scene002.txt" && CellIs(s, s.ScriptCursor, 0x81, 0xA1);
  };
  PlayRoom(trace, Options(), 500, [&](Engine& engine, int64_t ms) {
    if (readEnd < 0 && atEnd(engine.s())) readEnd = ms;
    return false;
  }, {}, TATEGAKI_DEMO_GAME, saves.path());
  ASSERT_GT(readEnd, 0) << "the clicks read the demo to its end";
  const auto wall = std::chrono::steady_clock::now();
  const RoomRun skip = PlayRoom("100 key TAB down\n150 key TAB up\n", Options(), 600000, [&](Engine& engine, int64_t ms) {
    if (skipEnd < 0 && atEnd(engine.s())) skipEnd = ms;
    return skipEnd >= 0;
  }, {}, TATEGAKI_DEMO_GAME, saves.path());
  const auto wallMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall).count();
  ASSERT_GT(skipEnd, 0) << "skipping reached the end without a click";
  std::printf("demo read with clicks to its end in %lld ms of virtual time; skipped after Tab at 100 ms in %lld ms "
              "(%lld ms of wall time headless)\n",
              static_cast<long long>(readEnd), static_cast<long long>(skipEnd - 100), static_cast<long long>(wallMs));
  EXPECT_LT(skipEnd, readEnd / 5);
}

}  // namespace
}  // namespace tategaki
