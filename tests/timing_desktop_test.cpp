// Real time on a real window: every effect and wait of a script lasts on
// the screen what it lasts on the replay's virtual clock, the reference.
// One script holds every case, each between a ▲ and a △; a probe in front
// of the engine notes the moment each wait first asks whether it may pass
// (the engine's own deadlines, not a guess from the screen) and passes it
// at once. The same script and probe run headless give the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/backend/dik.h"
#include "platform/headless/headless_backend.h"
#include "tests/desktop_fixture.h"

namespace tategaki {
namespace {

// Stands in front of the back end and asks nothing of the engine but its
// waits: the first present, then each ▲ and △ by the moment it first asks.
// A ▲ listed in `pressSpaceAt` is passed by a held Space instead, so that
// it takes its 50 ms pause after the press; the △ after it lets Space go.
class WaitProbe final : public Backend, public ReaderHook {
 public:
  WaitProbe(Backend& inner, std::function<double()> nowMs, size_t waits, std::vector<size_t> pressSpaceAt)
      : inner_(inner), nowMs_(std::move(nowMs)), waits_(waits), pressSpaceAt_(std::move(pressSpaceAt)) {}

  std::optional<double> firstPresent;
  std::vector<double> clickAsks, pageAsks;
  // How many △ have asked, for another thread to watch.
  std::atomic<size_t> pagesAsked{0};

  bool MayWaitPass(Engine&, WaitKind wait) override {
    std::vector<double>& asks = wait == WaitKind::kClickWait ? clickAsks : pageAsks;
    const bool fresh = !last_ || *last_ != wait;
    last_ = wait;
    if (wait == WaitKind::kPageWait) {
      if (fresh) {
        input().keyboardKeys[dik::kSpace] = false;
        input().Combine();
        asks.push_back(nowMs_());
        pagesAsked = asks.size();
      }
      return pageAsks.size() < waits_;  // the last stays, for the test to close
    }
    if (fresh) asks.push_back(nowMs_());
    if (std::find(pressSpaceAt_.begin(), pressSpaceAt_.end(), clickAsks.size() - 1) == pressSpaceAt_.end()) {
      return true;
    }
    input().keyboardKeys[dik::kSpace] = true;
    input().Combine();
    return false;
  }

  void Present(const Surface& frame) override {
    if (!firstPresent) firstPresent = nowMs_();
    inner_.Present(frame);
  }
  void PresentAgain(const Surface& frame) override { inner_.PresentAgain(frame); }
  int PumpMessages() override { return inner_.PumpMessages(); }
  int32_t ClockMs() override { return inner_.ClockMs(); }
  void Rest(std::optional<int32_t> untilMs) override { inner_.Rest(untilMs); }
  void SleepMs(int ms) override { inner_.SleepMs(ms); }
  LocalTime Now() override { return inner_.Now(); }
  void SetCaption(std::string_view caption) override { inner_.SetCaption(caption); }
  void StartAudio(SoundSystem& sounds, KitLog& log) override { inner_.StartAudio(sounds, log); }
  InputState& input() override { return inner_.input(); }

 private:
  Backend& inner_;
  std::function<double()> nowMs_;
  size_t waits_;
  std::vector<size_t> pressSpaceAt_;
  std::optional<WaitKind> last_;
};

struct TimedCase {
  const char* name;
  const char* script;  // between "あ▲" and "い△"
};

// Every picture effect, the sound ramps, the clock's waits and the ▲'s
// pause; the game's start (first frame to first ▲) and the end at ■ come
// with them.
constexpr TimedCase kCases[] = {
    {"fill_blk", "[fill_blk.com]"},
    {"curtain1", "[curtain1.com]"},
    {"white_01", "[white_01.com]"},
    {"white_02", "[white_02.com]"},
    {"black_01", "[black_01.com]"},
    {"black_02", "[black_02.com]"},
    {"jpg fade", "[scene000.jpg]"},
    {"jp1 wipe", "[scene001.jp1]"},
    {"jp3 fade and pause", "[scene000.jp3]"},
    {"jp4 steps", "[scene001.jp4]"},
    {"jpa overlay", "[overlay0.jpa]"},
    {"txtwrite", "[txtwrite.com]"},
    {"bright_d fade", "[bright_d.com][scene000.jpg]"},
    {"music fade-in wa2", "[BGM_loop.wa2]"},
    {"music down and up", "[BGMvol_d.com][BGMvol_u.com]"},
    {"music fade-out", "[bgm_fade.com]"},
    {"effect fade-in wa4", "[se_tone0.wa4]"},
    {"effect played to its end", "[se_long0.wav]"},
    {"a fade after a short effect", "[se_tone0.wav][black_02.com]"},
    {"★ 500 ms", "★"},
    {"▲ pause after Space", ""},
};
constexpr size_t kSpaceCase = std::size(kCases) - 1;  // the ▲ pause, last
constexpr const char* kOpening = "[BGM_loop.wa2][scene000.jpg][tback_on.com]よるのえき";

std::string TimedScript() {
  std::string script = kOpening;
  for (const TimedCase& c : kCases) script += std::string("あ▲") + c.script + "い△";
  return script + "あ▲■";  // the end: ■ to the page end's wait
}

// Names and lengths, in ms, of every measured stretch.
using Stretches = std::vector<std::pair<std::string, double>>;

Stretches StretchesOf(const WaitProbe& probe) {
  Stretches out;
  if (probe.firstPresent && !probe.clickAsks.empty()) {
    out.emplace_back("start to the first ▲", probe.clickAsks[0] - *probe.firstPresent);
  }
  for (size_t i = 0; i < probe.clickAsks.size() && i < probe.pageAsks.size(); ++i) {
    out.emplace_back(i < std::size(kCases) ? kCases[i].name : "the end at ■", probe.pageAsks[i] - probe.clickAsks[i]);
  }
  return out;
}

class TimingDesktopTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    game.Write("data/scene000.jpg", SolidPng(800, 600, 0xFF3050A0u));
    game.Write("data/scene001.jpg", SolidPng(800, 600, 0xFFA05030u));
    game.Write("data/overlay0.png", SolidPng(200, 200, 0x8000FF00u));
    game.Write("data/BGM_loop.wav", ToneWav(3.0));
    game.Write("data/se_tone0.wav", ToneWav(0.4));
    game.Write("data/se_long0.wav", ToneWav(1.5));
    game.Write("data/000_0001.txt", Sjis(TimedScript()));
  }

  size_t Waits() const { return std::size(kCases) + 1; }

  // The reference: the same game on the replay's virtual clock.
  Stretches Replayed() {
    HeadlessOptions options;
    options.quietMs = 60000;
    HeadlessBackend backend(options);
    WaitProbe probe(backend, [&] { return static_cast<double>(backend.ClockMs()); }, Waits(), {kSpaceCase});
    Kit kit(probe, game.path());
    Engine engine(kit, probe);
    engine.reader = &probe;
    RunEngine(engine);
    EXPECT_EQ(backend.SpinningPumps(), 0);
    return StretchesOf(probe);
  }

  // The same game in a real window, until its last wait.
  Stretches Played(bool fullscreen) {
    std::unique_ptr<WaitProbe> probe;
    const auto origin = Clock::now();
    frontOf = [&](SdlBackend& window) -> Backend& {
      probe = std::make_unique<WaitProbe>(window, [origin] { return MsSince(origin); }, Waits(),
                                          std::vector<size_t>{kSpaceCase});
      return *probe;
    };
    beforeRun = [&](Engine& engine) { engine.reader = probe.get(); };
    ended = false;
    WindowOptions options;
    options.fullscreen = fullscreen;
    Start(options);
    if (HasFatalFailure() || !probe) return {};  // no window: the caller's size check fails
    EXPECT_TRUE(WaitFor([&] { return ended.load() || probe->pagesAsked.load() >= Waits(); }, 120s));
    EXPECT_TRUE(CloseAndWait(5s));
    // The engine has ended: its lists are read on this thread now.
    return StretchesOf(*probe);
  }
};

TEST_F(TimingDesktopTest, EveryEffectAndWaitLastsOnTheWindowWhatItLastsInTheReplay) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' engine cannot draw its frames in time";
#endif
  const Stretches reference = Replayed();
  ASSERT_EQ(reference.size(), Waits() + 1);
  for (const bool fullscreen : {false, true}) {
    SCOPED_TRACE(fullscreen ? "fullscreen" : "windowed");
    // A stretch that misses once on a shared, loaded machine is measured
    // again in a second run; it fails only when it misses twice.
    Stretches played = Played(fullscreen);
    ASSERT_EQ(played.size(), reference.size());
    std::vector<size_t> missed;
    auto misses = [&](size_t i) {
      const double allowed = reference[i].second * 0.05 + 1000.0 / 60;
      return std::abs(played[i].second - reference[i].second) > allowed;
    };
    for (size_t i = 0; i < played.size(); ++i) {
      std::printf("%-28s window %7.1f ms   replay %7.1f ms\n", reference[i].first.c_str(), played[i].second,
                  reference[i].second);
      if (misses(i)) missed.push_back(i);
    }
    if (missed.empty()) continue;
    played = Played(fullscreen);
    ASSERT_EQ(played.size(), reference.size());
    for (const size_t i : missed) {
      std::printf("again: %-21s window %7.1f ms   replay %7.1f ms\n", reference[i].first.c_str(), played[i].second,
                  reference[i].second);
      EXPECT_FALSE(misses(i)) << reference[i].first << ": " << played[i].second << " ms in the window, "
                              << reference[i].second << " ms in the replay";
    }
  }
}

}  // namespace
}  // namespace tategaki
