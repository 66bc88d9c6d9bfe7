// The "text shown" event on tiny fixture games: which characters make a
// message, when it goes out, and when the reader moves on.
#include <string>
#include <vector>

#include "tests/engine_fixture.h"

namespace tategaki {
namespace {

// Plays small scripts through the engine on a headless backend and checks what its text listener
// receives. A test first writes its script and any config into the fixture's folder, then has
// PlayHeard run the engine against a trace of timed input. During the run the recorder keeps each
// ShownText whole and also logs both callbacks in one list, so content and the interleaving of
// "shown" and "passed" can be checked separately. Assertions read the recorder only after the run
// has returned.
struct Recorder : TextShownListener {
  std::vector<ShownText> shown;
  std::vector<std::string> events;  // "shown <text>" and "passed", in order
  void TextShown(const ShownText& text) override {
    shown.push_back(text);
    events.push_back("shown " + text.text);
  }
  void TextPassed() override { events.push_back("passed"); }
};

class TextShownTest : public EngineTest {
 protected:
  Recorder recorder;
  GameRun PlayHeard(std::string_view trace, bool ruby = true, int64_t quietMs = 2000) {
    HeadlessOptions options;
    options.events = ParseInputTrace(trace);
    options.quietMs = quietMs;
    HeadlessBackend backend(options);
    Kit kit(backend, dir.path());
    Engine engine(kit, backend);
    // The engine holds only a pointer; the recorder is a fixture member, so it outlives this local
    // engine and stays readable afterwards.
    engine.textShown.listener = &recorder;
    engine.textShown.ruby = ruby;
    GameRun run;
    run.status = RunEngine(engine);
    // The engine is destroyed on return, so its state is moved out first.
    run.state = std::move(engine.state);
    return run;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& s : recorder.shown) texts.push_back(s.text);
    return texts;
  }
};

// Clicks far enough apart for each to pass one wait.
std::string Clicks(int count) {
  std::string trace;
  for (int i = 1; i <= count; ++i) {
    // Clicks(2) gives a press at 3000 and a release at 3080, then 6000 and 6080.
    trace += std::to_string(i * 3000) + " down left\n" + std::to_string(i * 3000 + 80) + " up left\n";
  }
  return trace;
}

TEST_F(TextShownTest, EachWaitSendsTheCharactersDrawnSinceTheLast) {
  Script(Sjis("あい▲うえ\r\nお△か■"));
  PlayHeard(Clicks(3));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"あい", "うえお", "か"}));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"shown あい", "passed", "shown うえお", "passed", "shown か", "passed"}))
      << "the last wait is the page end after か; the later empty pages send nothing";
}

TEST_F(TextShownTest, MarksCommandsAndLineEndsAreLeftOut) {
  Script(Sjis("あ●い★う\r\n\r\nえ[nothing0.com]お△"));
  PlayHeard(Clicks(1));
  ASSERT_FALSE(Texts().empty());
  EXPECT_EQ(Texts()[0], "あいうえお");
}

TEST_F(TextShownTest, AFullColumnIsJoinedAndAPageEndEndsTheStretch) {
  // 16 columns of 19 characters fill the page; the 305th begins the next.
  Script(Sjis(Repeat("あ", 304) + "い△"));
  PlayHeard(Clicks(2));
  EXPECT_EQ(Texts(), (std::vector<std::string>{Repeat("あ", 304), "い"}));
}

TEST_F(TextShownTest, AnnotationsBecomeRubyAndEmphasisIsDropped) {
  // Four cases in turn: a plain reading, asterisks alone, a reading padded with a full-width space
  // that is trimmed, and an asterisk before a kana, which drops the whole annotation.
  Script(Sjis("{かん}漢{**}字{ゃ　}茶{*か}冊△"));
  PlayHeard(Clicks(1));
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0], "漢《かん》字茶《ゃ》冊");
  EXPECT_EQ(recorder.shown[0].spoken, "かん字ゃ冊") << "a voice reads the annotation instead of its character";
}

TEST_F(TextShownTest, RubyNoneLeavesAnnotationsOut) {
  Script(Sjis("{かん}漢字△"));
  PlayHeard(Clicks(1), false);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"漢字"}));
  ASSERT_EQ(recorder.shown.size(), 1u);
  EXPECT_EQ(recorder.shown[0].spoken, "かん字") << "the voice keeps the author's reading";
}

TEST_F(TextShownTest, AnAnnotationAtTheBottomRowGoesWithItsCharacter) {
  // Nineteen characters fill the first column, so 漢 is the twentieth and starts the next; its
  // reading must survive that break and not stick to the last あ.
  Script(Sjis(Repeat("あ", 19) + "{かん}漢△"));
  PlayHeard(Clicks(1));
  EXPECT_EQ(Texts(), (std::vector<std::string>{Repeat("あ", 19) + "漢《かん》"}));
}

TEST_F(TextShownTest, ATriangleThatDoesNotWaitDoesNotEndTheStretch) {
  Config("1\r\n1\r\n");  // SkipLineWait 1: ▲ passes by itself
  Script(Sjis("あ▲い△"));
  PlayHeard(Clicks(1));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"あい"}));
}

TEST_F(TextShownTest, TextDrawnBeforeASceneJumpIsDropped) {
  // The jump opens this script during the run, so it has to exist before PlayHeard.
  dir.Write("data/second00.txt", Sjis("い△"));
  Script(Sjis("あ[second00.txt]"));
  PlayHeard(Clicks(1));
  // Exactly one entry shows that あ was neither sent by itself nor joined to い.
  ASSERT_EQ(recorder.shown.size(), 1u);
  EXPECT_EQ(recorder.shown[0].text, "い");
  EXPECT_EQ(recorder.shown[0].script, "data/second00.txt");
  EXPECT_EQ(recorder.shown[0].line, 1);
  EXPECT_EQ(recorder.shown[0].page, 1);
}

TEST_F(TextShownTest, ScriptLineAndPageOfTheStretch) {
  // After う, 14 line ends end the page and one more is swallowed: え
  // begins the second page, on line 18.
  Script(Sjis("あ\r\nい▲\r\nう△" + Repeat("\r\n", 15) + "え△"));
  PlayHeard(Clicks(4));
  ASSERT_EQ(recorder.shown.size(), 3u);
  EXPECT_EQ(recorder.shown[0].line, 1);
  EXPECT_EQ(recorder.shown[1].line, 3) << "the stretch begins with う on the third line";
  EXPECT_EQ(recorder.shown[1].page, 1);
  EXPECT_EQ(recorder.shown[2].text, "え");
  EXPECT_EQ(recorder.shown[2].line, 18);
  EXPECT_EQ(recorder.shown[2].page, 2);
}

TEST_F(TextShownTest, TheBacklogSendsNothing) {
  Script(Sjis("あ△い△う△"));
  // Two pages read, then the backlog opened with the wheel and closed.
  PlayHeard("3000 down left\n3080 up left\n6000 down left\n6080 up left\n9000 wheel 1\n12000 down right\n"
            "12080 up right\n");
  // う needs no click, since text goes out when its wait begins; a backlog that reported its
  // redrawn pages would add repeats here.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"あ", "い", "う"}));
}

TEST_F(TextShownTest, WithoutAListenerNothingIsCollected) {
  Script(Sjis("{かん}漢字△"));
  HeadlessOptions options;
  options.quietMs = 500;
  HeadlessBackend backend(options);
  Kit kit(backend, dir.path());
  // Built by hand because PlayHeard would attach the recorder; the engine also has to stay alive
  // for its buffers to be inspected after the run.
  Engine engine(kit, backend);
  RunEngine(engine);
  EXPECT_TRUE(engine.textShown.text.empty());
  EXPECT_TRUE(engine.textShown.rubyPending.empty());
}

}  // namespace
}  // namespace tategaki
