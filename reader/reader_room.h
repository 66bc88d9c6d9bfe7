// The reader's room: what tategaki offers beyond the original, kept beside
// the engine. Auto mode (A), skipping what was read (Tab), the quiet mark
// of a mode that is on, screenshots (F12) and the key help (F1).
//
// The room stands in front of the real back end (a window or the headless
// recorder) and hands everything through: it sees every pump, so it reads
// its keys there; it sees every present, so it draws its mark over the
// frame on display (never into the engine's images); and it answers the
// one question the engine's waits ask, "may this wait pass?". A reader who
// never presses its keys nor passes its options gets from the room exactly
// what the original gives: every present, pump and clock reading goes
// through unchanged, and every wait is answered no.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/backend/backend.h"
#include "reader/overlay.h"
#include "reader/read_marks.h"
#include "reader/reader_settings.h"

namespace tategaki {

struct ReaderOptions {
  ReaderSettings settings;
  bool autoOnStart = false;  // --auto, or "start = yes" in the settings
  // The game's read marks ("" remembers nothing between runs).
  std::string readMarksPath;
  // Where F12 writes ("" for none), and the name the files start with.
  std::string screenshotFolder;
  std::string gameName;
};

// Where a game's read marks are kept: read-marks.txt in the game's own
// folder under $XDG_DATA_HOME/tategaki (the folder its saves use when the
// game folder cannot be written), whatever the save place, so that the
// game's folder holds only what the original writes.
std::string ReadMarksPathFor(const std::string& gameDirectory);

// The DirectInput codes of the room's keys.
inline constexpr int kAutoKey = 0x1E;        // A
inline constexpr int kSkipKey = 0x0F;        // Tab
inline constexpr int kScreenshotKey = 0x58;  // F12
inline constexpr int kHelpKey = 0x3B;        // F1

class ReaderRoom final : public Backend, public ReaderHook {
 public:
  ReaderRoom(Backend& inner, ReaderOptions options);
  ~ReaderRoom() override;

  // The engine the waits belong to: its state is read, its sound effect cut
  // short while skipping, its log told of screenshots. Opens the read marks.
  void Attach(Engine& engine);
  // The run has ended: a wait passed last is recorded, and the engine is
  // no longer looked at.
  void Detach();

  // ReaderHook.
  bool MayWaitPass(Engine& engine, WaitKind wait) override;

  // Backend: handed through to the back end behind.
  void Present(const Surface& frame) override;
  void PresentAgain(const Surface& frame) override;
  int PumpMessages() override;
  int32_t ClockMs() override;
  void Rest(std::optional<int32_t> untilMs) override;
  void SleepMs(int ms) override { inner_.SleepMs(ms); }
  LocalTime Now() override { return inner_.Now(); }
  void SetCaption(std::string_view caption) override { inner_.SetCaption(caption); }
  void LongWork(std::string_view what, double spent) override { inner_.LongWork(what, spent); }
  void StartAudio(SoundSystem& sounds, KitLog& log) override { inner_.StartAudio(sounds, log); }
  void ReaderWaitBegins(const std::function<void()>& meanwhile) override { inner_.ReaderWaitBegins(meanwhile); }
  void ReaderWaitEnds() override { inner_.ReaderWaitEnds(); }
  InputState& input() override { return inner_.input(); }

  bool AutoOn() const { return autoOn_; }
  bool SkipOn() const { return skipOn_; }
  const ReadMarks& Marks() const { return marks_; }
  // The files F12 wrote, in order.
  const std::vector<std::string>& Screenshots() const { return screenshots_; }

 private:
  struct Pending {
    WaitPlace place;
    int32_t penX = 0;
    int32_t startMs = 0;        // on this room's clock, when the text was shown
    int64_t characters = 0;     // drawn since the previous wait
    int effect = -1;            // a sound effect started in the stretch, or -1
    bool left = false;          // ended by a load or a return to the title
  };

  WaitPlace PlaceOf(Engine& engine, WaitKind wait);
  uint64_t DigestOf(const std::string& script);
  int64_t CharactersBefore(Engine& engine, const WaitPlace& place);
  // The wait asked about last has ended: passed by the reader (or by the
  // room), or left for a load.
  void FinishWait();
  void WatchWait();
  void ReadKeys(const InputState& before);
  // One pump's worth of skipping: the clock runs ahead, effects stop.
  void Hurry();
  void SetModes(bool autoOn, bool skipOn);
  void TakeScreenshot();
  // The pad's focus moved, appeared or went: shown at once, as a screen
  // waiting for input draws nothing by itself.
  void WatchFocus();
  // A script loaded for the first time that is UTF-8 and not Shift-JIS
  // plays as mojibake, as in the original: said once on stderr, with the
  // tool that tells how to convert it.
  void WatchScriptEncoding();
  bool Overlaid() const { return autoOn_ || skipOn_ || helpShown_ || focus_.has_value(); }
  // Shows `frame` with the room's mark and help over it.
  void Show(const Surface& frame);
  void ShowAgain();

  Backend& inner_;
  ReaderOptions options_;
  Engine* engine_ = nullptr;
  ReadMarks marks_;
  std::map<std::string, uint64_t> digests_;
  std::string scriptSeen_;  // the script the encoding was last looked at for
  std::set<std::string> scriptsLookedAt_;

  bool autoOn_ = false;
  bool skipOn_ = false;
  bool helpShown_ = false;
  std::optional<HotSpot> focus_;  // the pad's focus, while the pad is in use
  int64_t clockLead_ = 0;  // how far skipping has run this room's clock ahead
  int64_t pumpsHeld_ = 0;     // pumps kept from the back end while skipping
  bool lastPumpHeld_ = false;  // and the rest after such a pump too
  int64_t presentsHeld_ = 0;  // frames not shown while skipping
  int pumpsSinceShown_ = 0;

  std::optional<Pending> pending_;
  std::optional<WaitPlace> lastPassed_;
  WaitPlace stretchStart_;  // the cell after the last wait, for counting
  int effectAtLastWait_ = -1;

  std::vector<Pixel> lastFrame_;  // the engine's frame on display, unmarked
  int lastWidth_ = 0, lastHeight_ = 0;
  std::vector<Pixel> composed_;
  std::unique_ptr<KeyHelp> help_;
  std::vector<std::string> screenshots_;
};

}  // namespace tategaki
