#include "reader/reader_room.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/script_buffer.h"
#include "platform/draw/picture_decode.h"
#include "platform/files/cp932.h"
#include "platform/files/file_write.h"
#include "platform/files/save_place.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

// While skipping, every pump runs the engine's clock this much ahead, so
// that timed waits (a ★, a transition's pauses, a volume ramp) pass in a
// few pumps instead of their full length.
constexpr int64_t kSkipClockLeadMs = 50;
// While skipping, one frame in this many is shown; the frames between are
// composed but not shown, so transitions do not wait for the display.
constexpr int kSkipShowEvery = 32;
// While skipping, the back end behind sees two pumps after each frame
// shown, and one in this many of the pumps held back after them.
constexpr int kSkipPumpsAfterShow = 2;
constexpr int kSkipPumpEvery = 64;
constexpr int kPageEndX = 80;  // the pen left of the last column: a page end
// Scripts whose encoding is looked at once each; a game has far fewer.
constexpr size_t kMaxScriptsLookedAt = 4096;

bool IsRoomKey(int code) {
  return code == kAutoKey || code == kSkipKey || code == kScreenshotKey || code == kHelpKey;
}

}  // namespace

std::string ReadMarksPathFor(const std::string& gameDirectory) {
  const std::string folder = DataFolderFor(gameDirectory);
  return folder.empty() ? "" : folder + "/read-marks.txt";
}

ReaderRoom::ReaderRoom(Backend& inner, ReaderOptions options) : inner_(inner), options_(std::move(options)) {}

ReaderRoom::~ReaderRoom() = default;

void ReaderRoom::Attach(Engine& engine) {
  engine_ = &engine;
  engine.reader = this;
  if (!options_.readMarksPath.empty()) {
    marks_.Open(options_.readMarksPath, [this](const std::string& script) -> std::optional<uint64_t> {
      const auto bytes = engine_->kit.files.PeekWholeFile(script);
      if (!bytes) return std::nullopt;
      return ScriptDigest(*bytes);
    });
  }
  autoOn_ = options_.autoOnStart || options_.settings.autoOnStart;
}

void ReaderRoom::Detach() {
  if (engine_ == nullptr) return;
  WatchWait();
  engine_->reader = nullptr;
  engine_ = nullptr;
}

uint64_t ReaderRoom::DigestOf(const std::string& script) {
  const auto found = digests_.find(script);
  if (found != digests_.end()) return found->second;
  const auto bytes = engine_->kit.files.PeekWholeFile(script);
  const uint64_t digest = bytes ? ScriptDigest(*bytes) : 0;
  digests_[script] = digest;
  return digest;
}

WaitPlace ReaderRoom::PlaceOf(Engine& engine, WaitKind wait) {
  const EngineState& s = engine.s();
  WaitPlace place;
  place.script = std::string(s.ScriptPath.View());
  place.digest = DigestOf(place.script);
  place.mark = wait == WaitKind::kClickWait ? 'c' : s.PenX < kPageEndX ? 'e' : 'p';
  place.cell = s.ScriptCursor;
  return place;
}

int64_t ReaderRoom::CharactersBefore(Engine& engine, const WaitPlace& place) {
  const EngineState& s = engine.s();
  int32_t from = 1;
  if (stretchStart_.script == place.script && stretchStart_.cell <= place.cell) {
    from = stretchStart_.cell;
  } else if (s.LastPageStart >= 1 && s.LastPageStart <= place.cell) {
    from = s.LastPageStart;  // after a load or a scene jump: from the page's top
  }
  // The cells the text loop hands to DrawChar: not the commands, the
  // annotations, the line ends or the marks.
  int64_t characters = 0;
  for (int32_t i = from; i < place.cell && i < kScriptCells; ++i) {
    const auto c = Cell(s, i);
    if (c[0] == '[') {
      i += 13;
    } else if (c[0] == '{') {
      i += 3;
    } else if (c[0] == 0 || c[0] == 0x0D) {
    } else if (c[0] == 0x81 && (c[1] == 0xA1 || c[1] == 0xA2 || c[1] == 0xA3 || c[1] == 0x9C || c[1] == 0x9A)) {
    } else {
      ++characters;
    }
  }
  return characters;
}

bool ReaderRoom::MayWaitPass(Engine& engine, WaitKind wait) {
  if (engine_ != &engine) return false;
  const EngineState& s = engine.s();
  const WaitPlace place = PlaceOf(engine, wait);
  if (!pending_ || pending_->place != place || pending_->penX != s.PenX) {
    if (pending_) FinishWait();
    Pending next;
    next.place = place;
    next.penX = s.PenX;
    next.startMs = ClockMs();
    next.characters = CharactersBefore(engine, place);
    if (s.SoundEffectHandle != effectAtLastWait_ && engine.kit.sound.IsPlaying(s.SoundEffectHandle) == 1) {
      next.effect = s.SoundEffectHandle;
    }
    pending_ = next;
  }
  if (skipOn_) {
    if (marks_.IsRead(place)) {
      // The text after this wait was never read: it is drawn as usual.
      if (!marks_.ReadAfter(place)) SetModes(autoOn_, false);
      return true;
    }
    SetModes(autoOn_, false);  // the first wait not passed before
  }
  if (autoOn_) {
    const int64_t due = options_.settings.autoBaseMs + options_.settings.autoPerCharacterMs * pending_->characters;
    const int32_t elapsed = (ClockMs() - pending_->startMs) & 0x7FFFFFFF;
    const bool effectPlays = pending_->effect > 0 && engine.kit.sound.IsPlaying(pending_->effect) == 1;
    if (elapsed >= due && !effectPlays) return true;
  }
  return false;
}

void ReaderRoom::FinishWait() {
  if (!pending_) return;
  const Pending done = *pending_;
  pending_.reset();
  if (done.left) {
    lastPassed_.reset();
  } else {
    marks_.MarkRead(done.place, lastPassed_);
    lastPassed_ = done.place;
  }
  stretchStart_ = done.place;
  if (done.place.mark != 'e') stretchStart_.cell += 1;
  if (engine_ != nullptr) effectAtLastWait_ = engine_->s().SoundEffectHandle;
}

void ReaderRoom::WatchWait() {
  if (!pending_ || engine_ == nullptr) return;
  const EngineState& s = engine_->s();
  // A load or a return to the title chosen in the wait's system menu ends
  // it without the reader passing it.
  if (s.PendingLoadSlot > 0 || s.RestartFlag == 1) pending_->left = true;
  if (s.ScriptCursor != pending_->place.cell || s.PenX != pending_->penX ||
      s.ScriptPath.View() != pending_->place.script) {
    FinishWait();
  }
}

int ReaderRoom::PumpMessages() {
  // While skipping, most pumps stay here, and the rests after them: the
  // clock's lead stands in for the time a wait would rest, and a skip
  // pumps thousands of times and shows few frames. Enough get through for
  // the reader's input, and for time to pass where the engine waits for it.
  lastPumpHeld_ = skipOn_ && engine_ != nullptr && pumpsSinceShown_ >= kSkipPumpsAfterShow &&
                  ++pumpsHeld_ % kSkipPumpEvery != 0;
  if (lastPumpHeld_) {
    WatchWait();
    Hurry();
    return 0;
  }
  ++pumpsSinceShown_;
  const InputState before = inner_.input();
  const int result = inner_.PumpMessages();
  WatchFocus();
  if (engine_ == nullptr) return result;
  WatchScriptEncoding();
  WatchWait();
  ReadKeys(before);
  if (skipOn_) Hurry();
  return result;
}

void ReaderRoom::WatchFocus() {
  const InputState& now = inner_.input();
  std::optional<HotSpot> focus;
  if (now.padFocus >= 0 && now.padFocus < now.screen.count) focus = now.screen.spots[now.padFocus];
  if (focus == focus_) return;
  focus_ = focus;
  ShowAgain();
}

void ReaderRoom::WatchScriptEncoding() {
  const std::string_view script = engine_->s().ScriptPath.View();
  if (script == scriptSeen_) return;
  scriptSeen_ = std::string(script);
  if (script.empty() || scriptsLookedAt_.size() >= kMaxScriptsLookedAt) return;
  if (!scriptsLookedAt_.insert(scriptSeen_).second) return;
  const auto bytes = engine_->kit.files.PeekWholeFile(scriptSeen_);
  if (!bytes) return;
  // Read once: the read marks' digest comes from the same bytes.
  digests_.emplace(scriptSeen_, ScriptDigest(*bytes));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const bool nonAscii = std::any_of(bytes->begin(), bytes->end(), [](uint8_t b) { return b >= 0x80; });
  if (!nonAscii || !IsUtf8(text) || IsCp932(text)) return;
  std::fprintf(stderr, "tategaki: %s\n",
               Format(_("%s is saved as UTF-8, but the engine reads Shift-JIS, so its text shows garbled; "
                        "tategaki-check names it and says how to convert it"),
                      Cp932ToUtf8(script))
                   .c_str());
}

void ReaderRoom::Hurry() {
  clockLead_ += kSkipClockLeadMs;
  // Sound effects are cut short; the music goes on.
  const int effect = engine_->s().SoundEffectHandle;
  if (effect > 0 && engine_->kit.sound.IsPlaying(effect) == 1) engine_->kit.sound.Stop(effect);
}

int32_t ReaderRoom::ClockMs() {
  return static_cast<int32_t>((static_cast<int64_t>(inner_.ClockMs()) + clockLead_) & 0x7FFFFFFF);
}

void ReaderRoom::Rest(std::optional<int32_t> untilMs) {
  if (skipOn_ && lastPumpHeld_) return;
  // The deadline is on this room's clock, ahead of the back end's by the lead.
  if (untilMs) untilMs = static_cast<int32_t>((static_cast<int64_t>(*untilMs) - clockLead_) & 0x7FFFFFFF);
  inner_.Rest(untilMs);
}

void ReaderRoom::ReadKeys(const InputState& before) {
  const InputState& now = inner_.input();
  const bool help = now.keys[kHelpKey] && !waitingForAnyInput;
  if (waitingForAnyInput) {
    // Every key is the input this wait is for, as in the original.
    if (help != helpShown_) {
      helpShown_ = help;
      ShowAgain();
    }
    return;
  }
  auto pressed = [&](int code) { return now.keys[code] && !before.keys[code]; };
  // Any other key, click, wheel turn or the system menu stops both modes.
  bool stop = (now.buttons & ~before.buttons) != 0 || now.wheelTotal != before.wheelTotal ||
              (now.active && now.mouseX >= 0 && now.mouseX <= 60 && now.mouseY >= 0 && now.mouseY <= 650);
  for (int code = 0; code < 256 && !stop; ++code) stop = pressed(code) && !IsRoomKey(code);
  bool autoOn = autoOn_ && !stop, skipOn = skipOn_ && !stop;
  if (pressed(kAutoKey)) autoOn = !autoOn_;
  if (pressed(kSkipKey)) skipOn = !skipOn_;
  // A game controller's X toggles auto mode; its trigger skips while held.
  if (now.autoTogglePresses != before.autoTogglePresses) autoOn = !autoOn_;
  if (now.skipHeld && !before.skipHeld) skipOn = true;
  if (!now.skipHeld && before.skipHeld) skipOn = false;
  const bool helpChanged = help != helpShown_;
  helpShown_ = help;
  if (autoOn != autoOn_ || skipOn != skipOn_) {
    SetModes(autoOn, skipOn);
  } else if (helpChanged) {
    ShowAgain();
  }
  if (pressed(kScreenshotKey)) TakeScreenshot();
}

void ReaderRoom::SetModes(bool autoOn, bool skipOn) {
  if (autoOn == autoOn_ && skipOn == skipOn_) return;
  // Auto mode switched on in a wait counts the wait's time from now.
  if (autoOn && !autoOn_ && pending_) pending_->startMs = ClockMs();
  autoOn_ = autoOn;
  skipOn_ = skipOn;
  ShowAgain();
}

void ReaderRoom::Present(const Surface& frame) {
  lastWidth_ = frame.width, lastHeight_ = frame.height;
  lastFrame_.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    std::copy(frame.Row(y), frame.Row(y) + frame.width, lastFrame_.begin() + static_cast<ptrdiff_t>(y) * frame.width);
  }
  if (skipOn_ && ++presentsHeld_ % kSkipShowEvery != 0) return;
  Show(frame);
}

void ReaderRoom::PresentAgain(const Surface& frame) {
  // Nothing drawn since the last present: the frame kept is this one.
  if (lastFrame_.empty() || frame.width != lastWidth_ || frame.height != lastHeight_) return Present(frame);
  if (skipOn_ && ++presentsHeld_ % kSkipShowEvery != 0) return;
  pumpsSinceShown_ = 0;
  if (!Overlaid()) return inner_.PresentAgain(frame);
  Show(Surface{lastFrame_.data(), lastWidth_, lastHeight_, lastWidth_});
}

void ReaderRoom::Show(const Surface& frame) {
  pumpsSinceShown_ = 0;
  if (!Overlaid()) {
    inner_.Present(frame);
    return;
  }
  composed_.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    std::copy(frame.Row(y), frame.Row(y) + frame.width, composed_.begin() + static_cast<ptrdiff_t>(y) * frame.width);
  }
  const Surface out{composed_.data(), frame.width, frame.height, frame.width};
  if (focus_) DrawFocusMark(out, *focus_);
  if (helpShown_) {
    if (!help_) help_ = std::make_unique<KeyHelp>();
    help_->Draw(out);
  }
  if (skipOn_) {
    DrawModeMark(out, "SKIP");
  } else if (autoOn_) {
    DrawModeMark(out, "AUTO");
  }
  inner_.Present(out);
}

void ReaderRoom::ShowAgain() {
  if (lastFrame_.empty()) return;
  Show(Surface{lastFrame_.data(), lastWidth_, lastHeight_, lastWidth_});
}

void ReaderRoom::TakeScreenshot() {
  if (lastFrame_.empty() || options_.screenshotFolder.empty()) return;
  const LocalTime t = inner_.Now();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  const std::string base = options_.screenshotFolder + "/" + options_.gameName + " " + stamp;
  std::string path = base + ".png";
  for (int n = 2; ::access(path.c_str(), F_OK) == 0; ++n) path = base + " (" + std::to_string(n) + ").png";
  const std::vector<uint8_t> png = EncodePng({lastFrame_.data(), lastWidth_, lastHeight_, lastWidth_}, false);
  std::string line;
  if (MakeDirectories(options_.screenshotFolder) && WriteFileReplacing(path, png)) {
    screenshots_.push_back(path);
    line = "スクリーンショット: " + path;
  } else {
    line = "スクリーンショットを保存できません: " + path + " (" + std::strerror(errno) + ")";
  }
  if (engine_ != nullptr) engine_->kit.log.Line(line);
  std::fprintf(stderr, "tategaki: %s\n", line.c_str());
}

}  // namespace tategaki
