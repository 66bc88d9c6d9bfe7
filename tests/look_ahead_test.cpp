// Work done ahead on a second thread: what the script scan asks for, and
// that nothing the engine draws, plays or writes changes with it. Each part
// it hands over (a glyph, a sound's samples, a picture) must equal what the
// engine would have made itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "commands/command.h"
#include "platform/draw/picture_cache.h"
#include "platform/sound/sound_decode.h"
#include "tests/engine_fixture.h"

namespace tategaki {
namespace {

using Kind = LookAheadLoad::Kind;

// Compares the engine that works ahead with one that does not, from the plan down to the finished
// output. The first test takes plans from PlanAhead at chosen places in ScriptBuffer and turns
// them, through Loads and Asks, into values that can be compared. The next two make a single glyph
// or sound on the side, hand it over and set it against the one made the ordinary way. The last
// plays a whole game with the setting off and on and compares digests, files and final state.
std::vector<std::pair<Kind, std::string>> Loads(const LookAheadPlan& plan) {
  std::vector<std::pair<Kind, std::string>> loads;
  for (const auto& load : plan.loads) loads.emplace_back(load.kind, load.path);
  return loads;
}

// The code may sit in any of the plan's GlyphWork entries, so all are searched; the answer does
// not say which entry held it.
bool Asks(const LookAheadPlan& plan, uint16_t code) {
  return std::any_of(plan.glyphs.begin(), plan.glyphs.end(), [code](const GlyphWork& work) {
    return std::find(work.codes.begin(), work.codes.end(), code) != work.codes.end();
  });
}

TEST_F(EngineTest, TheScanReadsTwoStretchesAheadAndFollowsAJump) {
  // Several extensions here differ from those expected below: .wa2 is asked for as .wav, .jpa as
  // .png, .jp3 and .jp1 as .jpg, .mp4 as .mp3.
  Script(Sjis("[pict0001.jpg][musc0001.wa2]あい▲\r\n[pict0002.jpa]う△\r\n[pict0003.jpg][pict0001.jp3]え"
              "[scene002.txt]"));
  dir.Write("data/scene002.txt", Sjis("[pict0009.jp1][musc0009.mp4]お△[pict0010.jpg]"));
  StartedEngine started(dir.path());
  EngineState& s = started.engine.s();
  // From cell 1 the scan passes ▲ and stops at △, so pict0003 is missing. The vectors compare in
  // order, so script order is checked too.
  const std::vector<std::pair<Kind, std::string>> fromTheTop = {
      {Kind::kPicture, "data/pict0001.jpg"}, {Kind::kSound, "data/musc0001.wav"}, {Kind::kPicture, "data/pict0002.png"}};
  EXPECT_EQ(Loads(PlanAhead(started.engine, 1)), fromTheTop) << "up to the second mark";

  // The bytes 81 A3 are ▲ in Shift-JIS. The loop has no other end, so the script above must keep
  // that mark.
  int32_t firstMark = 1;
  while (!(s.ScriptBuffer[firstMark][0] == 0x81 && s.ScriptBuffer[firstMark][1] == 0xA3)) ++firstMark;
  // Starting on ▲, the first stretch ends at the △ after う. The second runs on through the jump
  // into scene002 and ends at the △ after お, which leaves out pict0010.
  const std::vector<std::pair<Kind, std::string>> fromTheMark = {
      {Kind::kPicture, "data/pict0002.png"}, {Kind::kPicture, "data/pict0003.jpg"},
      {Kind::kPicture, "data/pict0001.jpg"}, {Kind::kPicture, "data/pict0009.jpg"}, {Kind::kSound, "data/musc0009.mp3"}};
  const LookAheadPlan plan = PlanAhead(started.engine, firstMark);
  EXPECT_EQ(Loads(plan), fromTheMark) << "the mark under the cursor is the wait about to begin; the jump's script goes on";
  EXPECT_TRUE(Asks(plan, 0x82A4)) << "う";
  EXPECT_TRUE(Asks(plan, 0x82A8)) << "お, in the next script";
  EXPECT_FALSE(Asks(plan, 0x82A0)) << "あ is behind";

  // Glyph() puts う into the main text font, so the same plan taken again must now leave it out.
  Font::GlyphResult result;
  started.kit.text.GetFont(s.MainTextFont)->Glyph(0x82A4, result);
  EXPECT_FALSE(Asks(PlanAhead(started.engine, firstMark), 0x82A4)) << "a glyph the font has is not asked for";
}

// A font that works ahead for another of the same face and spec makes the
// very glyph the other would make.
TEST(GlyphOffers, AGlyphMadeAheadIsTheGlyphTheFontMakes) {
  const auto face = ResolveFace("IPAGothic");
  ASSERT_TRUE(face);
  // The worker's font has a library of its own, so equal glyphs cannot come from state shared with
  // the engine's library.
  FontLibrary engineLibrary, workerLibrary;
  for (const FontSpec& spec : {FontSpec{27, 5, 35, 1, false, false}, FontSpec{16, 8, 2, 1, true, true}}) {
    auto own = Font::Open(engineLibrary, *face, spec);
    auto taker = Font::Open(engineLibrary, *face, spec);
    auto worker = Font::Open(workerLibrary, *face, spec);
    ASSERT_TRUE(own && taker && worker);
    // The last code is the full-width space: a glyph with no ink must pass through the offer like
    // the others.
    for (uint16_t code : {uint16_t{0x88A0}, uint16_t{0x82A0}, uint16_t{'A'}, uint16_t{0x8140}}) {
      Font::GlyphResult result;
      auto made = worker->Rasterise(code, result);
      ASSERT_NE(result, Font::GlyphResult::kFailed);
      // The offer takes ownership of the glyph, and HasGlyph counts it before Glyph() has fetched
      // it.
      taker->Offers()->Offer(code, std::move(made));
      EXPECT_TRUE(taker->HasGlyph(code));
      Font::GlyphResult ownResult, takenResult;
      const GlyphImage* expected = own->Glyph(code, ownResult);
      const GlyphImage* taken = taker->Glyph(code, takenResult);
      ASSERT_TRUE(expected && taken);
      EXPECT_EQ(takenResult, ownResult);
      EXPECT_EQ(taken->coverage, expected->coverage) << std::hex << code;
      EXPECT_EQ(taken->edge, expected->edge);
      EXPECT_EQ(std::tie(taken->left, taken->top, taken->width, taken->height, taken->advance),
                std::tie(expected->left, expected->top, expected->width, expected->height, expected->advance));
      EXPECT_FALSE(taker->Offers()->Has(code)) << "taken, not copied";
    }
  }
}

// A sound prepared from its bytes on another thread plays the samples its
// load would have decoded.
TEST(PreparedSound, PlaysWhatItsLoadWouldHave) {
  test::TempDir dir;
  std::vector<int16_t> samples(44100 * 2);
  // One second of stereo, from -10000 to 9999: i = 0, 1, 2 give -10000, -2081, 5838. Neighbours
  // differ widely, so a shifted or lost sample shows.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  dir.Write("data/tone.wav", EncodeWav16(samples, 44100, 2));
  KitLog log;
  FileReader files(log, dir.path());
  auto mixed = [&](bool prepared) {
    SoundSystem sounds(files, log);
    if (prepared) {
      // Joining before Load means the prepared samples are complete when the sound is asked for,
      // with no race to decide the outcome.
      std::thread worker([&] { sounds.Prepare("data/tone.wav", *files.PeekWholeFile("data/tone.wav")); });
      worker.join();
    }
    const int sound = sounds.Load("data/tone.wav");
    EXPECT_GT(sound, 0);
    sounds.Play(sound, 1, true);
    // Room for 32768 left and right pairs; Mix is given the number of pairs, not of floats.
    std::vector<float> out(2 * 4096 * 8);
    sounds.Mix(out.data(), out.size() / 2);
    return out;
  };
  const std::vector<float> loaded = mixed(false);
  EXPECT_EQ(mixed(true), loaded);
  EXPECT_EQ(files.OpenFileCount(), 0);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo clicked through with and without work ahead: every frame, the
// audio and the files the game writes are the same.
TEST(LookAhead, TheDemoPlaysTheSameWithAndWithoutIt) {
  std::string trace;
  // 32 clicks, each held for 80 ms: the first goes down at 2500 and up at 2580.
  for (int ms = 2500; ms <= 80000; ms += 2500) {
    trace += std::to_string(ms) + " down left\n" + std::to_string(ms + 80) + " up left\n";
  }
  struct Run {
    uint64_t digest;
    int64_t presents;
    std::string audio, config, state;
  };
  auto play = [&](bool lookAhead) {
    test::TempDir dir;
    // Each run gets its own copy, so a config.txt written by one cannot steer the next.
    std::filesystem::copy(TATEGAKI_DEMO_GAME, dir.path(), std::filesystem::copy_options::recursive);
    HeadlessOptions options;
    options.events = ParseInputTrace(trace);
    options.digestFrames = true;
    options.readerTakesTime = true;  // the work ahead is done before it is wanted
    options.audioFile = dir.path() + "/audio.wav";
    Run run;
    {
      // The state is read while the engine lives; the files are read after this block has
      // destroyed engine, kit and backend, so anything they write on the way out is included.
      HeadlessBackend backend(options);
      Kit kit(backend, dir.path());
      kit.lookAhead.SetEnabled(lookAhead);
      Engine engine(kit, backend);
      RunEngine(engine);
      run.state = DescribeState(engine.s());
      backend.Finish();
      run.digest = backend.FrameDigest();
      run.presents = backend.Presents();
    }
    run.audio = ReadFile(options.audioFile);
    run.config = ReadFile(dir.path() + "/config.txt");
    return run;
  };
  // Work ahead runs twice because a result that hung on thread timing could differ between two
  // runs.
  const Run without = play(false), with = play(true), again = play(true);
  // Guards against an empty comparison: runs that drew nothing, or left no audio file, would agree
  // with each other.
  EXPECT_GT(without.presents, 1000);
  EXPECT_FALSE(without.audio.empty());
  for (const Run* run : {&with, &again}) {
    EXPECT_EQ(run->presents, without.presents);
    EXPECT_EQ(run->digest, without.digest);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both audio files.
    EXPECT_TRUE(run->audio == without.audio) << "the audio differs";
    EXPECT_EQ(run->config, without.config);
    EXPECT_EQ(run->state, without.state);
  }
}

}  // namespace
}  // namespace tategaki
