// The sdl back end on a real X display (Xvfb in CI): pointer, clicks and
// keys sent through XTest, the window read back with XGetImage. Each test
// runs a fixture game on the engine's own thread while this thread plays
// the desktop and the reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sdl/end_signals.h"
#include "tests/desktop_fixture.h"

extern char** environ;

namespace tategaki {
namespace {

TEST_F(DesktopTest, AClickWithNoHoldTimePassesATriangleWaitExactlyOnce) {
  game.Write("data/000_0001.txt", Sjis("あ▲い▲う△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  MoveToPicture(400, 300);
  std::this_thread::sleep_for(200ms);
  const auto pressed = Clock::now();
  x.ZeroHoldClick();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow2); }, 3s)) << "the click was lost";
  // From the press to the first frame showing the next character.
  std::printf("press to next character: %.1f ms (%.1f frames at 60 Hz)\n", MsSince(pressed),
              MsSince(pressed) / (1000.0 / 60));
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(SlotInked(kColumnX, kRow3)) << "one click passed two waits";
  EXPECT_TRUE(CloseAndWait());
}

// With --profile the window tells how long a click took to change the
// picture, once per click, in parts that add up; without it, nothing.
TEST_F(DesktopTest, TheResponseProfileTimesAClickFromItsReleaseToTheChangedFrame) {
  game.Write("data/000_0001.txt", Sjis("あ▲い▲う△"));
  const std::string said = game.path() + "/stderr.txt";
  std::fflush(stderr);
  const int keptStderr = ::dup(2);
  const int toFile = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(toFile, 0);
  ::dup2(toFile, 2);
  ::close(toFile);
  WindowOptions options;
  options.profile = true;
  Start(options);
  for (const int row : {kRow2, kRow3}) {
    ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, row - 28); }, 5s));
    MoveToPicture(400, 300);
    std::this_thread::sleep_for(200ms);
    x.ZeroHoldClick();
    ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, row); }, 3s)) << "the click was lost";
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(CloseAndWait());
  std::fflush(stderr);
  ::dup2(keptStderr, 2);
  ::close(keptStderr);
  std::ifstream in(said);
  int responses = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("response: ")) continue;
    ++responses;
    std::printf("%s\n", line.c_str());
    double whole = 0, wait = 0, made = 0, shown = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "response: %lf ms from the release to the first changed frame shown: the wait passed "
                          "after %lf, the frame made %lf later, shown %lf after that",
                          &whole, &wait, &made, &shown),
              4)
        << line;
    EXPECT_NEAR(wait + made + shown, whole, 0.2) << line;
    EXPECT_GE(wait, 0);
    EXPECT_GE(made, 0);
    EXPECT_GE(shown, 0);
  }
  EXPECT_EQ(responses, 2) << "one line for each click";
}

TEST_F(DesktopTest, ThePointerAtTheWindowsLeftEdgeOpensTheMenu) {
  game.Write("data/000_0001.txt", Sjis("あ△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  EXPECT_FALSE(MenuShown(20, 300));
  MoveToPicture(400, 300);
  std::this_thread::sleep_for(100ms);
  x.MoveTo(0, 300);
  EXPECT_TRUE(WaitFor([&] { return MenuShown(20, 300); }, 3s)) << "the menu did not open";
  EXPECT_TRUE(CloseMenu(20, 300)) << "the menu did not close";
  EXPECT_TRUE(CloseAndWait());
}

TEST_F(DesktopTest, InFullscreenWithBarsThePointerAtTheScreensEdgeOpensTheMenu) {
  const auto [screenWidth, screenHeight] = x.ScreenSize();
  if (screenWidth * 3 <= screenHeight * 4) GTEST_SKIP() << "the screen is not wider than 4:3";
  game.Write("data/000_0001.txt", Sjis("あ△"));
  WindowOptions options;
  options.fullscreen = true;
  Start(options);
  ASSERT_TRUE(WaitFor([&] { return x.WindowSize() == x.ScreenSize(); }, 5s)) << "not fullscreen";
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  const FrameRect fit = FitPicture(screenWidth, screenHeight);
  ASSERT_GT(fit.x, 0) << "no bar on the left";
  x.MoveOnScreen(screenWidth / 2, screenHeight / 2);
  std::this_thread::sleep_for(100ms);
  x.MoveOnScreen(0, screenHeight / 2);  // in the black bar
  const int middle = screenHeight / 2;  // older clang cannot capture a structured binding
  EXPECT_TRUE(WaitFor([&] { return MenuShown(fit.x + 20 * fit.width / 800, middle); }, 3s))
      << "the menu did not open from the bar";
  EXPECT_TRUE(CloseMenu(fit.x + 20 * fit.width / 800, middle)) << "the menu did not close";
  EXPECT_TRUE(CloseAndWait());
}

TEST_F(DesktopTest, AltEnterAtATriangleWaitTogglesFullscreenAndTheWaitGoesOn) {
  game.Write("data/000_0001.txt", Sjis("あ▲い△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  MoveToPicture(400, 300);
  const auto windowed = x.WindowSize();
  x.Chord({"Alt_L", "Return"});
  EXPECT_TRUE(WaitFor([&] { return x.WindowSize() == x.ScreenSize(); }, 3s)) << "not fullscreen";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(SlotInked(kColumnX, kRow1)) << "the fullscreen window shows the page";
  EXPECT_FALSE(SlotInked(kColumnX, kRow2)) << "Alt+Enter passed the wait";
  x.Chord({"F11"});
  EXPECT_TRUE(WaitFor([&] { return x.WindowSize() == windowed; }, 3s)) << "F11 did not leave fullscreen";
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(SlotInked(kColumnX, kRow2)) << "F11 passed the wait";
  EXPECT_TRUE(CloseAndWait());
}

// Without a window manager (a kiosk, `startx tategaki`) there is nobody to
// ask for fullscreen: F11 makes the window cover the screen itself, and
// back, and the held frame shows at each size while the ▲ waits.
class BareDisplayTest : public DesktopTest {
 protected:
  BareDisplayTest() { bareDisplayTest = true; }
};

TEST_F(BareDisplayTest, FullscreenAndBackShowTheHeldFrame) {
  for (const bool startFullscreen : {false, true}) {
    SCOPED_TRACE(startFullscreen ? "started fullscreen" : "started in a window");
    game.Write("data/000_0001.txt", Sjis("あ▲い△"));
    ended = false;
    WindowOptions options;
    options.fullscreen = startFullscreen;
    Start(options);
    ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
    EXPECT_EQ(x.WindowSize() == x.ScreenSize(), startFullscreen);
    MoveToPicture(400, 300);
    for (int toggle = 0; toggle < 2; ++toggle) {
      const bool fullscreen = startFullscreen == (toggle == 1);
      x.Chord({"F11"});
      ASSERT_TRUE(WaitFor([&] { return (x.WindowSize() == x.ScreenSize()) == fullscreen; }, 3s))
          << "F11 did not toggle fullscreen: " << x.WindowSize().first << "x" << x.WindowSize().second;
      EXPECT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 3s))
          << "the window shows no page at " << x.WindowSize().first << "x" << x.WindowSize().second;
      EXPECT_FALSE(SlotInked(kColumnX, kRow2)) << "F11 passed the wait";
    }
    EXPECT_TRUE(CloseAndWait());
  }
}

// Alt pressed while Return is held: Return's repeats then come with Alt
// down, and are still Return's, not the window's Alt+Enter; its release
// reaches the engine, which would otherwise see Return held for good and
// let every ▲ pass by itself.
TEST_F(DesktopTest, AltPressedWhileReturnIsHeldLeavesReturnToTheEngine) {
  std::string script;
  for (int i = 0; i < 18; ++i) script += "あ▲";
  for (int i = 0; i < 19; ++i) script += "い▲";
  game.Write("data/000_0001.txt", Sjis(script + "う△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  MoveToPicture(400, 300);
  const auto windowed = x.WindowSize();
  // A held key advances at every wait while it is held; how far it got by
  // its release does not matter, only that it stops there.
  // Held past the display's auto-repeat delay (660 ms by default), so that
  // repeats of Return come while Alt is down.
  x.Key("Return", true);
  std::this_thread::sleep_for(30ms);
  x.Key("Alt_L", true);
  std::this_thread::sleep_for(900ms);
  x.Key("Return", false);
  x.Key("Alt_L", false);
  auto shown = [&] {
    int slots = 0;
    while (slots < 38 && SlotInked(kColumnX - slots / 19 * 44, kRow1 + slots % 19 * 28)) ++slots;
    return slots;
  };
  std::this_thread::sleep_for(400ms);
  const int atRelease = shown();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(x.WindowSize(), windowed) << "a repeat of the held Return was taken as Alt+Enter";
  EXPECT_EQ(shown(), atRelease) << "the waits went on passing by themselves: Return stayed held";
  EXPECT_LT(atRelease, 38);
  EXPECT_TRUE(CloseAndWait());
}

TEST_F(DesktopTest, AResizeDuringAPageWaitRepaintsAtOnce) {
  game.Write("data/000_0001.txt", Sjis("あ△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  std::this_thread::sleep_for(300ms);  // the page wait, presenting nothing
  const auto asked = Clock::now();
  x.Resize(1000, 900);
  ASSERT_TRUE(WaitFor([&] { return x.WindowSize() == std::pair{1000, 900}; }, 3s));
  EXPECT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 500ms)) << "the resized window stayed blank";
  std::printf("resize to repaint: %.1f ms\n", MsSince(asked));
  // The bars above and below are black, the picture 1000x750 in the middle.
  EXPECT_EQ(x.PixelAt(500, 40), 0u);
  EXPECT_TRUE(CloseAndWait());
  std::ifstream memory(config.path() + "/tategaki/window.txt");
  std::string remembered((std::istreambuf_iterator<char>(memory)), std::istreambuf_iterator<char>());
  EXPECT_EQ(remembered, "width 1000\nheight 900\nfullscreen 0\n") << "the size is remembered per user";
}

TEST_F(DesktopTest, WithoutAnAudioDeviceASoundPlayedToItsEndStillLastsItsLength) {
  setenv("SDL_AUDIODRIVER", "none-such", 1);
  game.Write("data/chime001.wav", ToneWav(1.0));
  game.Write("data/000_0001.txt", Sjis("あ[chime001.wav]い△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  const auto first = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow2); }, 5s)) << "the sound never ended";
  const double ms = MsSince(first);
  EXPECT_GT(ms, 850);
  EXPECT_LT(ms, 3000);
  EXPECT_TRUE(CloseAndWait());
  EXPECT_NE(LogText().find("sound is off"), std::string::npos) << LogText();
}

TEST_F(DesktopTest, TheCloseBoxDuringALongEffectEndsTheProgram) {
  setenv("SDL_AUDIODRIVER", "none-such", 1);
  game.Write("data/longlong.wav", ToneWav(30.0));
  game.Write("data/000_0001.txt", Sjis("あ[longlong.wav]い△"));
  Start();
  ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(CloseAndWait(2s)) << "the close box did not end the effect's wait";
  EXPECT_EQ(status, 0);
}

// Waits over a frame that does not change rest: the ▲ wait presents its
// frame again and again, the △ wait only pumps, the system menu and the
// backlog present their screen each frame; windowed and fullscreen.
TEST_F(DesktopTest, WaitsOverAnUnchangedFrameRest) {
  struct Case {
    const char* where;
    const char* mark;
    bool fullscreen;
    std::function<void()> open;  // from the wait at the mark
  };
  const Case cases[] = {
      {"▲", "▲", false, [] {}},
      {"△", "△", false, [] {}},
      {"▲ fullscreen", "▲", true, [] {}},
      {"△ fullscreen", "△", true, [] {}},
      {"system menu fullscreen", "△", true, [&] { MoveToPicture(10, 300); }},
      {"backlog fullscreen", "△", true, [&] { x.Chord({"Right"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    game.Write("data/000_0001.txt", Sjis(std::string("あ") + c.mark + "い△"));
    ended = false;
    WindowOptions options;
    options.fullscreen = c.fullscreen;
    Start(options);
    ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
    MoveToPicture(400, 300);
    c.open();
    std::this_thread::sleep_for(1s);  // the menu's or the backlog's opening
    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    std::this_thread::sleep_for(2s);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    const double cpu = (static_cast<double>(after.tv_sec - before.tv_sec) +
                        static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9) / 2;
    std::printf("CPU at a %s wait: %.1f%% of a core\n", c.where, cpu * 100);
    EXPECT_LT(cpu, 0.05) << "the wait does work for a frame that does not change";
    // The menu and the backlog ignore the close box: an end signal ends them.
    ::kill(::getpid(), SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return ended.load(); }, 2s));
    if (engineThread.joinable()) engineThread.join();
    ForgetEndSignalForTests();
  }
}

// A fade counted in frames lasts its frames at 60 a second of the clock,
// whatever the display's pace: the 255 frames of "white_01" after a ▲.
TEST_F(DesktopTest, AFadeLastsItsFramesAtSixtyASecond) {
  for (const bool fullscreen : {false, true}) {
    SCOPED_TRACE(fullscreen ? "fullscreen" : "windowed");
    game.Write("data/000_0001.txt", Sjis("あ▲[white_01.com]い△"));
    ended = false;
    WindowOptions options;
    options.fullscreen = fullscreen;
    Start(options);
    ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
    const auto [width, height] = x.WindowSize();
    const int cx = width / 2, cy = height / 2;
    // The clock is read before the press is sent: read after, a test
    // thread the loaded machine held back in between would start the
    // stopwatch late and find the fade too fast.
    const auto pressed = Clock::now();
    x.Key("Return", true);
    x.Key("Return", false);
    // Return passes the ▲ at once; the fade's first present is a frame
    // later, its last makes the screen wholly white.
    ASSERT_TRUE(WaitFor([&] { return x.PixelAt(cx, cy) == 0xFFFFFF; }, 10s)) << "never white";
    const double ms = MsSince(pressed), expected = (255 + 1) * 1000.0 / 60;
    std::printf("255-frame fade: %.0f ms, %.2f frames a second\n", ms, 256 * 1000.0 / ms);
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' engine cannot make 60 frames a second";
#endif
    // Never faster than the clock, whatever the display. The software
    // renderer competes with the engine for a shared machine's cores, so
    // the fade is given room above, short of the pace of a display that
    // held every frame.
    EXPECT_GT(ms, expected - 5 * 1000.0 / 60);
    EXPECT_LT(ms, expected * 1.4);
    EXPECT_TRUE(CloseAndWait(10s));
  }
}

// The system asks the program to end (logout, shutdown, a terminal's ^C):
// it ends within a second wherever the engine is, with status 0.
TEST_F(DesktopTest, AnEndSignalEndsTheProgramInTheMenuAndTheBacklog) {
  struct Case {
    const char* where;
    std::function<void()> open;
    int signal;
  };
  const Case cases[] = {
      {"system menu", [&] { x.MoveTo(0, 300); }, SIGTERM},
      {"backlog", [&] { x.Chord({"Right"}); }, SIGTERM},
      {"page wait", [] {}, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    game.Write("data/000_0001.txt", Sjis("あ△い△"));
    ended = false;
    Start();
    ASSERT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
    MoveToPicture(400, 300);
    std::this_thread::sleep_for(100ms);
    c.open();
    std::this_thread::sleep_for(1500ms);
    ::kill(::getpid(), c.signal);
    const auto sent = Clock::now();
    EXPECT_TRUE(WaitFor([&] { return ended.load(); }, 1s)) << "still running a second after the signal";
    std::printf("%s: ended %.0f ms after the signal\n", c.where, MsSince(sent));
    if (engineThread.joinable()) engineThread.join();
    EXPECT_EQ(status, 0);
    ForgetEndSignalForTests();
  }
}

// Started from a menu, with no terminal for stderr: a path that does not
// exist is said in a message box too, and the program ends once it is
// dismissed.
TEST_F(DesktopTest, AStartUpErrorWithoutATerminalIsShownInAMessageBox) {
  const std::string errors = game.path() + "/stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string missing = game.path() + "/no/such/game";
  char* const argv[] = {const_cast<char*>(TATEGAKI_APP), const_cast<char*>(missing.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, TATEGAKI_APP, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  uint64_t box = 0;
  EXPECT_TRUE(WaitFor([&] { return (box = x.FindWindowTitled("tategaki")) != 0; }, 10s)) << "no message box";
  if (box != 0) {
    x.Watch(box);
    x.Focus();
    std::this_thread::sleep_for(200ms);
    x.Key("Return", true);
    x.Key("Return", false);
  }
  int ending = 0;
  const bool exited = WaitFor([&] { return ::waitpid(child, &ending, WNOHANG) == child; }, 5s);
  if (!exited) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &ending, 0);
  }
  EXPECT_TRUE(exited) << "the box was not dismissed by Return";
  EXPECT_TRUE(WIFEXITED(ending) && WEXITSTATUS(ending) == 1) << ending;
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "tategaki: " + missing + " does not exist\n");
}

// A long search for an archive's key on the engine's thread: the title
// says what is being done, and the close box or a signal ends the run
// from within it.
TEST_F(DesktopTest, LongWorkNamesItselfInTheTitleAndEndsOnTheCloseBoxOrASignal) {
  game.Write("data/000_0001.txt", Sjis("あ△"));
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "the close box");
    std::atomic<SdlBackend*> working{nullptr};
    std::atomic<bool> stopped{false};
    beforeRun = [&](Engine& engine) {
      working = dynamic_cast<SdlBackend*>(&engine.backend);
      const auto until = Clock::now() + 10s;
      try {
        for (int step = 0; Clock::now() < until; ++step) {
          std::this_thread::sleep_for(5ms);  // a share of the search
          engine.backend.LongWork("data.dxa", (step % 100) / 100.0);
        }
      } catch (const BackendStopped&) {
        stopped = true;
      }
    };
    ended = false;
    Start();
    EXPECT_TRUE(WaitFor(
        [&] { return x.Title().find("data.dxa was made by another archiver; looking for its key") != std::string::npos; },
        5s))
        << x.Title();
    const auto asked = Clock::now();
    if (bySignal) {
      ::kill(::getpid(), SIGTERM);
    } else if (SdlBackend* backend = working.load()) {
      backend->PushQuitForTest();
    }
    EXPECT_TRUE(WaitFor([&] { return stopped.load(); }, 1s)) << "the long work went on";
    std::printf("%s: long work stopped %.0f ms after\n", bySignal ? "SIGTERM" : "close box", MsSince(asked));
    EXPECT_TRUE(CloseAndWait());
    ForgetEndSignalForTests();
  }
  beforeRun = nullptr;
}

// On a large desktop the first window is the largest whole multiple of
// 800x600 that fits, not a postage stamp; --window-scale and a remembered
// size still decide. Run on a 3840x2160 display of its own.
using FirstWindowDesktopTest = DesktopTest;

TEST_F(FirstWindowDesktopTest, TheFirstWindowFillsALargeDesktopByWholeMultiples) {
  if (x.ScreenSize() != std::pair{3840, 2160}) GTEST_SKIP() << "needs a 3840x2160 display";
  game.Write("data/000_0001.txt", Sjis("あ△"));
  struct Case {
    const char* what;
    int windowScale;
    const char* remembered;  // window.txt, or nullptr for a first start
    std::pair<int, int> size;
  };
  const Case cases[] = {
      {"a first start", 0, nullptr, {2400, 1800}},
      {"--window-scale 1", 1, nullptr, {800, 600}},
      {"a remembered size", 0, "width 1000\nheight 900\nfullscreen 0\n", {1000, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(config.path() + "/tategaki");
    if (c.remembered != nullptr) config.Write("tategaki/window.txt", c.remembered);
    ended = false;
    WindowOptions options;
    options.windowScale = c.windowScale;
    Start(options);
    EXPECT_TRUE(WaitFor([&] { return x.WindowSize() == c.size; }, 3s))
        << x.WindowSize().first << "x" << x.WindowSize().second;
    // Out of the menu strip, which a pointer left of the window opens.
    MoveToPicture(400, 300);
    EXPECT_TRUE(WaitFor([&] { return SlotInked(kColumnX, kRow1); }, 5s));
    ASSERT_TRUE(CloseAndWait());
  }
}

}  // namespace
}  // namespace tategaki
