// Script commands on fixture games: dispatch, transitions checked against
// their formulas and frame counts, the sound channels and ramps, and the
// scene jump.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/command.h"
#include "commands/command_table.h"
#include "engine/engine.h"
#include "engine/screens_api.h"
#include "engine/startup.h"
#include "tests/engine_fixture.h"

namespace tategaki {
namespace {

class CommandsTest : public EngineTest {
 protected:
  void SetUp() override { Config("30\r\n0\r\n"); }
  // A picture file of one colour (PNG bytes under a .jpg name: pictures are
  // recognised by their content).
  void Picture(const std::string& path, Pixel colour, int width = 800, int height = 600) {
    std::vector<Pixel> pixels(static_cast<size_t>(width) * height, colour);
    dir.Write(path, EncodePng({pixels.data(), width, height, width}, true));
  }
  void Sound(const std::string& path, double seconds) {
    std::vector<int16_t> samples;
    for (int i = 0; i < static_cast<int>(22050 * seconds); ++i) {
      samples.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.05)));
    }
    dir.Write(path, EncodeWav16(samples, 22050, 1));
  }
  Pixel ImagePixel(Engine& engine, int image, int x, int y) {
    return engine.kit.draw.GetImage(image)->View().Row(y)[x];
  }
};

TEST_F(CommandsTest, DispatchReadsTheTokenByPosition) {
  Picture("data/picture.jpg", MakePixel(10, 20, 30, 255));
  Sound("data/BGM_song.wav", 1.0);
  Sound("data/bgm_song.wav", 0.2);
  dir.Write("data/scene002.txt", Sjis("あ△"));
  struct Case {
    const char* token;
    std::string (*observe)(const EngineState&);
    const char* expected;
  };
  auto flags = [](const EngineState& s) {
    return std::to_string(s.FrameOn) + std::to_string(s.StageDimmed) + std::to_string(s.TextBackOn);
  };
  const Case cases[] = {
      {"[frame_of.com]", flags, "010"},
      {"[bright_u.com]", flags, "100"},
      {"[tback_on.com]", flags, "111"},
      {"[Frame_of.com]", flags, "110"},  // case matters
      {"[frame_of.Com]", flags, "110"},
      {"[frame_ofXcomY", flags, "010"},  // cells 9 and 13 are not read
      {"[nosuchnm.com]", flags, "110"},
      {"[frame_of.xyz]", flags, "110"},
      {"[picture_.jpg]", [](const EngineState& s) { return std::string(s.CurrentPictureName.View()); }, " "},
      {"[BGM_song.wav]", [](const EngineState& s) { return std::string(s.CurrentBgmName.View()); }, "data/BGM_song.wav"},
      {"[bgm_song.wav]", [](const EngineState& s) { return std::string(s.CurrentBgmName.View()); }, " "},
      {"[scene002.txt]", [](const EngineState& s) { return std::string(s.ScriptPath.View()); }, "data/scene002.txt"},
  };
  for (const Case& c : cases) {
    Script(Sjis(std::string(c.token) + "い△"));
    const GameRun run = Play("", 1000);
    EXPECT_EQ(c.observe(*run.state), c.expected) << c.token;
  }
  Picture("data/picture0.jpg", MakePixel(10, 20, 30, 255));
  Script(Sjis("[picture0.jpg]△"));
  EXPECT_EQ(std::string(Play("", 3000).state->CurrentPictureName.View()), "data/picture0.jpg");
}

TEST_F(CommandsTest, JpgFrameNBlendsThePictureAtOnePlusFiveN) {
  const Pixel colour = MakePixel(200, 100, 50, 255);
  Picture("data/sunset00.jpg", colour);
  Script(Sjis("[sunset00.jpg]△"));
  // The command presents once, then frame n (0 ... 50) draws the picture
  // at a = 1 + 5n over the frame before; the screen starts black.
  std::vector<FrameShot> shots;
  for (int n : {0, 1, 10, 30, 50}) {
    shots.push_back({static_cast<int64_t>((n + 2) * 1000.0 / 60 - 8), dir.path() + "/jpg" + std::to_string(n) + ".png"});
  }
  Play("", 3000, shots);
  double expected[3] = {0, 0, 0};
  const double target[3] = {200, 100, 50};
  for (int n = 0; n <= 50; ++n) {
    const double a = (1 + 5 * n) / 255.0;
    for (int c = 0; c < 3; ++c) expected[c] = std::round(expected[c] * (1 - a) + target[c] * a);
    if (n != 0 && n != 1 && n != 10 && n != 30 && n != 50) continue;
    const auto frame = Shot("jpg" + std::to_string(n) + ".png");
    ASSERT_FALSE(frame.empty());
    const Pixel p = frame[300 * 800 + 400];
    EXPECT_NEAR(PixelR(p), expected[0], 2) << n;
    EXPECT_NEAR(PixelG(p), expected[1], 2) << n;
    EXPECT_NEAR(PixelB(p), expected[2], 2) << n;
  }
}

TEST_F(CommandsTest, FadesTakeTheirFrameCounts) {
  // Each count: the command's presents, one more where leaving the display
  // target after its capture shows the frame again, and the page wait's.
  struct Case {
    const char* token;
    int64_t presents;
  };
  for (const Case& c : {Case{"[black_02.com]", 1 + 17 + 1 + 1}, Case{"[black_01.com]", 1 + 1 + 51 + 1 + 1},
                        Case{"[white_02.com]", 1 + 1 + 26 + 1}, Case{"[frame_on.com]", 1}}) {
    Script(Sjis(std::string(c.token) + "△"));
    EXPECT_EQ(Play("", 2000).presents, c.presents) << c.token;
  }
}

TEST_F(CommandsTest, TransitionsLeaveTheStageAsTheRulesSay) {
  Picture("data/system/fill_black.png", MakePixel(0, 0, 0, 255), 950, 600);
  Picture("data/street00.jpg", MakePixel(90, 160, 220, 255));
  Script(Sjis("[street00.jpg][curtain1.com]△"));
  Play("", 6000, {}, [&](Engine& engine) {
    EXPECT_EQ(ImagePixel(engine, engine.s().StageScreen, 400, 300), MakePixel(0, 0, 0, 255));
    EXPECT_EQ(ImagePixel(engine, engine.s().PictureScreen, 400, 300), MakePixel(90, 160, 220, 255))
        << "the picture stays for hiding the text and saves";
  });
  Script(Sjis("[frame_on.com][street00.jp2]△"));
  Play("", 1000, {}, [&](Engine& engine) {
    EXPECT_EQ(engine.s().FrameOn, 0);
    EXPECT_EQ(engine.s().StageDimmed, 0);
    EXPECT_EQ(ImagePixel(engine, engine.s().StageScreen, 400, 300), MakePixel(90, 160, 220, 255));
  });
  // "bright_d" then "jpg": the bright picture in 51 frames, then the dimmed
  // stage over FadeInStage's 18.
  Script(Sjis("[bright_d.com][street00.jpg]△"));
  const GameRun dimmed = Play("", 3000, {}, [&](Engine& engine) {
    EXPECT_EQ(ImagePixel(engine, engine.s().StageScreen, 400, 300), MakePixel(53, 94, 129, 255));
  });
  EXPECT_EQ(dimmed.presents, 1 + 51 + 1 + 18 + 1);
}

TEST_F(CommandsTest, CommandsLeaveTheBlendStateTheTextInherits) {
  Picture("data/street00.jpg", MakePixel(90, 160, 220, 255));
  struct Case {
    const char* token;
    BlendMode mode;
  };
  for (const Case& c : {Case{"[txtwrite.com]", BlendMode::kPremultiplied}, Case{"[black_02.com]", BlendMode::kAlpha},
                        Case{"[street00.jpg]", BlendMode::kAlpha},
                        Case{"[txtwrite.com][street00.jp2]", BlendMode::kPremultiplied}}) {
    // The command stands after the page's only text, before its end.
    Script(Sjis(std::string("あ") + c.token + "△"));
    Play("", 4000, {}, [&](Engine& engine) {
      EXPECT_EQ(engine.kit.draw.CurrentBlendMode(), c.mode) << c.token;
      EXPECT_EQ(engine.kit.draw.CurrentBlendParameter(), 255) << c.token;
    });
  }
}

TEST_F(CommandsTest, OverlaysStackInThePictureScreen) {
  Picture("data/street00.jpg", MakePixel(0, 0, 0, 255));
  std::vector<Pixel> red(800 * 600, 0), blue(800 * 600, 0);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) red[y * 800 + x] = MakePixel(255, 0, 0, 255);
    for (int x = 50; x < 150; ++x) blue[y * 800 + x] = MakePixel(0, 0, 255, 255);
  }
  dir.Write("data/ov_red00.png", EncodePng({red.data(), 800, 600, 800}, true));
  dir.Write("data/ov_blue0.png", EncodePng({blue.data(), 800, 600, 800}, true));
  Script(Sjis("[street00.jp2][ov_red00.jpa][ov_blue0.jpa]△"));
  Play("", 2000, {}, [&](Engine& engine) {
    const int picture = engine.s().PictureScreen;
    EXPECT_EQ(ImagePixel(engine, picture, 25, 50), MakePixel(255, 0, 0, 255));
    EXPECT_EQ(ImagePixel(engine, picture, 75, 50), MakePixel(0, 0, 255, 255));
    EXPECT_EQ(ImagePixel(engine, picture, 300, 50), MakePixel(0, 0, 0, 255));
    EXPECT_EQ(std::string(engine.s().CurrentPictureName.View()), "data/street00.jpg") << "an overlay is no picture";
  });
}

// The tables the checker reads scripts by say what the dispatch does.
TEST_F(CommandsTest, TheCommandTablesNameWhatTheEngineRuns) {
  Script(Sjis("あ"));
  StartedEngine started(dir.path());
  for (std::string_view name : kNamedCommands) {
    const std::string text(name);
    EXPECT_TRUE(RunVisualCommand(started.engine, text) || RunSoundCommand(started.engine, text)) << text;
  }
  EXPECT_FALSE(RunVisualCommand(started.engine, "txtwrit_") || RunSoundCommand(started.engine, "txtwrit_"));
  // Each picture and sound extension opens "data/NAME." + its file extension:
  // a missing file shows its name, which tells the extension used.
  for (const CommandExtension& entry : kCommandExtensions) {
    if (entry.kind != CommandKind::kSound) continue;
    Command command = ReadCommand(started.engine.s(), 0);
    command.name = "nothere_";
    command.path = "data/nothere_.";
    command.nameWithDot = "nothere_.";
    command.extension = std::string(entry.extension);
    PlaySoundCommand(started.engine, command);
    EXPECT_EQ(command.path, "data/nothere_." + std::string(entry.fileExtension)) << entry.extension;
  }
}

TEST_F(CommandsTest, SoundChannelsAndRamps) {
  Sound("data/BGM_loop.wav", 2.0);
  Sound("data/se_short.wav", 0.5);
  Sound("data/se_other.wav", 0.5);
  Script(Sjis("[BGM_loop.wav][BGMvol_d.com]△"));
  Play("", 1000, {}, [&](Engine& engine) {
    EXPECT_EQ(engine.kit.sound.VolumeOf(engine.s().BgmHandle), -880) << "255 down to 170";
    EXPECT_EQ(engine.kit.sound.IsPlaying(engine.s().BgmHandle), 1);
  });
  Script(Sjis("[BGM_loop.wav][bgm_fade.com]△"));
  Play("", 1000, {}, [&](Engine& engine) {
    EXPECT_EQ(engine.kit.sound.VolumeOf(engine.s().BgmHandle), -10000);
    EXPECT_EQ(engine.kit.sound.IsPlaying(engine.s().BgmHandle), 0);
    EXPECT_EQ(engine.s().CurrentBgmName.View(), "");
  });
  // "wav" blocks for the effect's length; "wa3" does not.
  Script(Sjis("あ"));
  StartedEngine started(dir.path());
  HeadlessBackend& backend = started.backend;
  Engine& engine = started.engine;
  auto timeOf = [&](const std::string& token) {
    for (size_t i = 0; i < token.size(); ++i) engine.s().ScriptBuffer[1 + i] = {static_cast<uint8_t>(token[i]), 0, 0};
    engine.s().ScriptCursor = 1;
    const int32_t before = backend.ClockMs();
    ExecuteCommand(engine);
    return backend.ClockMs() - before;
  };
  EXPECT_NEAR(timeOf("[se_short.wav]"), 500, 40);
  EXPECT_LT(timeOf("[se_short.wa3]"), 40);
  // Two "wa3" in a row: the second cuts the first off.
  Script(Sjis("[se_short.wa3][se_other.wa3]△"));
  int first = 0;
  Script(Sjis("[se_short.wa3]△"));
  Play("", 1000, {}, [&](Engine& run) { first = run.s().SoundEffectHandle; });
  Script(Sjis("[se_short.wa3][se_other.wa3]△"));
  Play("", 1000, {}, [&](Engine& run) {
    EXPECT_NE(run.s().SoundEffectHandle, first);
    EXPECT_EQ(run.kit.sound.IsPlaying(first), -1) << "the first effect was deleted";
  });
}

// An effect lasts its frames and its own waits on the clock, and nothing
// more: the pumps between its frames (16 a column in "fill_blk", one after
// each frame of the curtain and the fades) read input and take no time. A
// WaitMs begins within the millisecond the clock shows, so each may end up
// to 2/3 ms (two thirds of the headless clock's step) short of its length.
TEST_F(CommandsTest, AnEffectLastsItsFramesAndItsWaitsAndNoMore) {
  Picture("data/scene000.jpg", MakePixel(40, 80, 200, 255));
  Sound("data/BGM_loop.wav", 4.0);
  Script(Sjis("あ"));
  StartedEngine started(dir.path());
  HeadlessBackend& backend = started.backend;
  Engine& engine = started.engine;
  struct Case {
    const char* token;
    int waitsMs;  // the sum of its WaitMs
    int waits;    // how many
  };
  const Case cases[] = {
      {"[fill_blk.com]", 101 * 20 + 500, 102},
      {"[curtain1.com]", 500 + 500, 2},
      {"[scene000.jp1]", 34 * 10, 34},
      {"[white_01.com]", 500, 1},
      {"[black_01.com]", 0, 0},
      {"[BGM_loop.wa2]", 255 * 10, 255},
      {"[bgm_fade.com]", 256 * 10, 256},
  };
  for (const Case& c : cases) {
    const std::string token = c.token;
    for (size_t i = 0; i < token.size(); ++i) engine.s().ScriptBuffer[1 + i] = {static_cast<uint8_t>(token[i]), 0, 0};
    engine.s().ScriptCursor = 1;
    const int32_t before = backend.ClockMs();
    const int64_t presentsBefore = backend.Presents();
    ExecuteCommand(engine);
    const double ms = backend.ClockMs() - before;
    const double frames = static_cast<double>(backend.Presents() - presentsBefore);
    const double expected = frames * 1000 / 60 + c.waitsMs;
    EXPECT_GE(ms, expected - c.waits * 2.0 / 3 - 1) << token;
    EXPECT_LE(ms, expected + 1) << token << ": " << frames << " frames";
  }
  EXPECT_EQ(backend.SpinningPumps(), 0);
}

TEST_F(CommandsTest, TheSceneJumpRestartsAtTheNewFilesFirstCell) {
  dir.Write("data/scene002.txt", Sjis("[frame_of.com]か△"));
  Script(Sjis("あ[scene002.txt]い△"));
  const GameRun run = Play("", 2000);
  EXPECT_EQ(std::string(run.state->ScriptPath.View()), "data/scene002.txt");
  EXPECT_EQ(run.state->FrameOn, 0) << "the command at the new first cell ran";
  EXPECT_EQ(run.state->ScriptCursor, 16);
  EXPECT_EQ(run.state->PenX, 740);
  EXPECT_EQ(run.state->PenY, 58);
  EXPECT_EQ(run.state->HistoryCount, 2);

  Script(Sjis("あ[missing0.txt]い△"));
  // The page wait's present shows the line (text runs at speed 30).
  const GameRun missing = Play("", 2000, {{0, dir.path() + "/missing.png"}});
  EXPECT_EQ(std::string(missing.state->ScriptPath.View()), "data/000_0001.txt");
  EXPECT_EQ(missing.state->ScriptCursor, 17);
  const auto frame = Shot("missing.png");
  ASSERT_EQ(frame.size(), 800u * 600u);
  int lit = 0;
  for (int y = 30; y < 50; ++y) {
    for (int x = 0; x < 200; ++x) lit += (frame[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF) == 0xFFFFFF;
  }
  EXPECT_GT(lit, 20) << "the failure line at (0, 30)";
}

// Commands name files in single bytes, so a script's Japanese names are in
// half-width katakana; a copy of the game on Linux holds them in UTF-8.
TEST_F(CommandsTest, HalfWidthKatakanaNamesFindFilesStoredInUtf8) {
  Picture("data/ｿﾗﾉｱｵ000.jpg", MakePixel(40, 80, 200, 255));
  Sound("data/ｽｽﾞﾉｵﾄ00.wav", 2.0);
  dir.Write("data/ﾂｷﾞﾉﾍﾟｰｼ.txt", Sjis("[ｿﾗﾉｱｵ000.jpg][ｽｽﾞﾉｵﾄ00.wa3]か△"));
  Script(Sjis("あ[ﾂｷﾞﾉﾍﾟｰｼ.txt]"));
  Play("", 3000, {}, [&](Engine& engine) {
    EXPECT_EQ(engine.s().ScriptPath.View(), Sjis("data/ﾂｷﾞﾉﾍﾟｰｼ.txt"));
    EXPECT_EQ(engine.s().CurrentPictureName.View(), Sjis("data/ｿﾗﾉｱｵ000.jpg"));
    EXPECT_EQ(ImagePixel(engine, engine.s().PictureScreen, 400, 300), MakePixel(40, 80, 200, 255));
    EXPECT_EQ(engine.kit.sound.IsPlaying(engine.s().SoundEffectHandle), 1);
  });
}

}  // namespace
}  // namespace tategaki
