/*
 * Runs the engine against a virtual clock counted in thirds of a millisecond. Presents, rests and
 * sleeps move that clock through Advance, which also mixes the sound for the same span.
 * PumpMessages applies the trace events that have come due, and moves time itself only when the
 * engine polls on and on without waiting. Each move of the clock is followed by TakeDueShots, so a
 * shot gets the frame on display at its time. Finish, which the destructor also calls, writes the
 * remaining outputs and turns shots never reached into errors.
 */
#include "platform/headless/headless_backend.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <utility>

#include "platform/backend/startup_marks.h"
#include "platform/files/file_write.h"
#include "platform/draw/picture_decode.h"
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

constexpr int64_t kThirdsPerFrame = 50;  // 1000 / 60 ms
// A whole-number division, exact for rates that are multiples of 3000: 48000 would give 16 sample
// frames a third and 800 a present.
constexpr int64_t kMixFramesPerThird = kMixRate / 3000;

}  // namespace

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
  // TakeDueShots walks the shots with one index and stops at the first not yet due, so they must
  // be in time order.
  std::stable_sort(options_.shots.begin(), options_.shots.end(),
                   [](const FrameShot& a, const FrameShot& b) { return a.ms < b.ms; });
  // The events must already be in time order, since the last is taken as the latest. With a last
  // event at 3000 ms and 2000 ms of quiet, the close box comes at 5000.
  const int64_t lastEvent = options_.events.empty() ? 0 : options_.events.back().timeMs;
  closeAtMs_ = lastEvent + options_.quietMs;
}

HeadlessBackend::~HeadlessBackend() { Finish(); }

void HeadlessBackend::Finish() {
  // An explicit call is followed by the destructor's, which must not write again or report the
  // missed shots twice.
  if (finished_) return;
  finished_ = true;
  FinishAudio();
  if (!options_.framesDirectory.empty()) {
    WriteOutput(options_.framesDirectory + "/index.txt", std::vector<uint8_t>(frameIndex_.begin(), frameIndex_.end()));
  }
  for (; nextShot_ < options_.shots.size(); ++nextShot_) {
    const FrameShot& shot = options_.shots[nextShot_];
    outputErrors_.push_back(Format(_("no shot %s: the run ended at %lld ms, before %lld ms"), shot.path,
                                   static_cast<long long>(NowMs()), static_cast<long long>(shot.ms)));
  }
}

void HeadlessBackend::WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (WriteFileReplacing(path, bytes)) return;
  // Saved first, because the translation and formatting calls may change errno.
  const int error = errno;
  outputErrors_.push_back(Format(_("cannot write %s: %s"), path, std::strerror(error)));
}

void HeadlessBackend::TakeDueShots() {
  if (lastFrame_.empty()) return;  // nothing shown yet: the first present will be
  const int64_t now = NowMs();
  // Several shots can fall due in one step: after a sleep from 100 to 200 ms, shots at 120 and 150
  // both get the same frame.
  while (nextShot_ < options_.shots.size() && options_.shots[nextShot_].ms <= now) {
    WriteOutput(options_.shots[nextShot_].path,
                EncodePng({lastFrame_.data(), lastWidth_, lastHeight_, lastWidth_}, false));
    ++nextShot_;
  }
}

void HeadlessBackend::Advance(int64_t thirds) {
  thirds_ += thirds;
  if (sounds_ == nullptr) return;
  // Mix exactly as much audio as virtual time has passed.
  const int64_t target = thirds_ * kMixFramesPerThird;
  const auto frames = static_cast<size_t>(target - mixedFrames_);
  if (frames == 0) return;
  // Two channels, so two floats for each sample frame.
  mixBuffer_.resize(frames * 2);
  const auto mixStart = std::chrono::steady_clock::now();
  sounds_->Mix(mixBuffer_.data(), frames);
  if (options_.profile) {
    mixWallSincePresent_ +=
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - mixStart).count();
  }
  mixedFrames_ = target;
  if (options_.audioFile.empty() && !options_.digestFrames) return;
  for (float v : mixBuffer_) {
    // Clamped before scaling, so a mix that is too loud saturates instead of wrapping: 1.0 and
    // anything above give 32767, and 0.5 gives 16384.
    const auto sample = static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    if (!options_.audioFile.empty()) audio_.push_back(sample);
    // The digest of the samples as the WAV file holds them.
    audioDigest_ = (audioDigest_ ^ static_cast<uint16_t>(sample)) * kFnvPrime;
  }
}

void HeadlessBackend::StartAudio(SoundSystem& sounds, KitLog&) {
  // Held, not owned: the sound system must outlive every later step of the clock.
  sounds_ = &sounds;
  // Start-up runs on the engine's thread, after the kit's own threads began.
  // (A browser page has the one thread, and no say over its CPU.)
#ifndef __EMSCRIPTEN__
  if (options_.engineCpu >= 0 && options_.engineCpu < CPU_SETSIZE) {
    // Only the calling thread is held. On Linux the threads it creates later inherit the mask,
    // while those already running keep theirs.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(options_.engineCpu, &cpus);
    pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
  }
#endif
}

void HeadlessBackend::ReaderWaitBegins(const std::function<void()>& meanwhile) {
  if (options_.atFirstReaderWait) {
    meanwhile();
    // The member is emptied before the call, so the callback cannot run a second time, even if it
    // leads back here.
    std::exchange(options_.atFirstReaderWait, nullptr)();
  }
  if (!options_.readerTakesTime) return;
  const auto start = std::chrono::steady_clock::now();
  meanwhile();
  if (options_.profile) {
    readerWallSincePresent_ +=
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  }
}

void HeadlessBackend::Present(const Surface& frame) {
  if (++presents_ == 1) MarkStartup(kFirstFrameShown);
  pumpsInARow_ = 0;
  lastFrame_.resize(static_cast<size_t>(frame.width) * frame.height);
  lastWidth_ = frame.width, lastHeight_ = frame.height;
  for (int y = 0; y < frame.height; ++y) {
    // Copied row by row into a packed buffer, so the distance between rows is the width, as the
    // PNG calls here state it.
    std::copy(frame.Row(y), frame.Row(y) + frame.width, lastFrame_.begin() + static_cast<ptrdiff_t>(y) * frame.width);
  }
  // The clock moves after the copy, so a frame is stamped with the end of its period: presents
  // alone give 16, 33 and 50 ms.
  Advance(kThirdsPerFrame);
  if (options_.digestFrames) {
    // FNV-1a over the pixels, a 64-bit word at a time; the run's digest
    // takes each frame's in turn.
    uint64_t digest = kFnvOffset;
    for (size_t i = 0; i + 1 < lastFrame_.size(); i += 2) {
      // Two pixels make one word, the first in the low half.
      digest ^= static_cast<uint64_t>(lastFrame_[i]) | static_cast<uint64_t>(lastFrame_[i + 1]) << 32;
      digest *= kFnvPrime;
    }
    frameDigest_ = (frameDigest_ ^ digest) * kFnvPrime;
    frameDigests_.push_back({NowMs(), digest});
  }
  if (options_.profile) {
    const int64_t wall = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch()).count();
    // The first present has none before it to measure from, so it only sets the marks. The four
    // lists are filled together and share an index, one entry fewer than the presents profiled.
    if (lastPresentWall_ != 0) {
      // With 9000 us between presents, 2000 of them mixing and 3000 the reader's, the frame counts
      // 4000.
      frameTimes_.push_back(wall - lastPresentWall_ - mixWallSincePresent_ - readerWallSincePresent_);
      frameMixTimes_.push_back(mixWallSincePresent_);
      frameClock_.push_back(NowMs());
      frameSpans_.push_back(NowMs() - lastPresentMs_);
    }
    lastPresentWall_ = wall;
    lastPresentMs_ = NowMs();
    mixWallSincePresent_ = 0;
    readerWallSincePresent_ = 0;
  }
  // The frame on display at a shot's time is this one.
  TakeDueShots();
  const int64_t now = NowMs();
  if (!options_.framesDirectory.empty() && now >= options_.framesFrom && now <= options_.framesTo) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(presents_));
    WriteOutput(options_.framesDirectory + name,
                EncodePng({lastFrame_.data(), frame.width, frame.height, frame.width}, false));
    // Present 42 of a run that only presents gives "42 700", as 42 * 50 / 3 is 700 ms. The lines
    // stay in memory until Finish.
    frameIndex_ += std::to_string(presents_) + " " + std::to_string(now) + "\n";
  }
}

int HeadlessBackend::PumpMessages() {
  // The count is not reset here, so once past the limit each further poll moves the clock until
  // the engine presents, rests or sleeps.
  if (++pumpsInARow_ > kSpinPumps) {
    if (spinningPumps_++ == 0) {
      std::fprintf(stderr, "%s\n",
                   Format(_("headless: the engine polled %lld times without waiting; its clock now moves 1 ms a poll"),
                          static_cast<long long>(kSpinPumps))
                       .c_str());
    }
    Advance(3);
  }
  // A wait presents nothing: the frame on display stays, and is the shot.
  TakeDueShots();
  const int64_t now = NowMs();
  // Applies everything due in trace order, so a press and its release can both land in one pump.
  for (; nextEvent_ < options_.events.size() && options_.events[nextEvent_].timeMs <= now; ++nextEvent_) {
    const InputEvent& event = options_.events[nextEvent_];
    switch (event.kind) {
      case InputEvent::Kind::kMove:
        input_.mouseX = event.a, input_.mouseY = event.b;
        pads_.MouseMoved(input_);
        break;
      case InputEvent::Kind::kButtonDown:
        input_.mouseButtons |= event.a;
        input_.Combine();
        break;
      case InputEvent::Kind::kButtonUp:
        input_.mouseButtons &= ~event.a;
        input_.Combine();
        break;
      case InputEvent::Kind::kKeyDown:
        input_.keyboardKeys[event.a] = true;
        input_.Combine();
        break;
      case InputEvent::Kind::kKeyUp:
        input_.keyboardKeys[event.a] = false;
        input_.Combine();
        break;
      case InputEvent::Kind::kWheelRaw:
        input_.wheelTotal += event.a;
        break;
      case InputEvent::Kind::kFocus:
        input_.active = event.a != 0;
        break;
      case InputEvent::Kind::kClose:
        input_.RequestClose();
        break;
      case InputEvent::Kind::kPad:
        padsSeen_ = true;
        // Given the time of the pump, not of the trace line: a button written at 505 and seen at
        // 516 counts from 516.
        pads_.Button(static_cast<PadButton>(event.a), event.b != 0, now, input_);
        break;
      case InputEvent::Kind::kAxis:
        padsSeen_ = true;
        pads_.Axis(static_cast<PadAxis>(event.a), event.b, now, input_);
        break;
      case InputEvent::Kind::kTouch:
        padsSeen_ = true;
        pads_.Touch(static_cast<TouchPhase>(event.a), event.b, event.x, event.y, now, input_);
        break;
    }
  }
  if (padsSeen_) pads_.Tick(now, input_);
  if (options_.clickEveryMs > 0) {
    // At least 1, or a period of 1 ms would divide by zero. A period of 200 holds the button up
    // for 0 to 99 ms and down for 100 to 199.
    const int64_t half = std::max<int64_t>(options_.clickEveryMs / 2, 1);
    input_.mouseX = 400, input_.mouseY = 300;
    if ((now / half) % 2 == 1) {
      input_.mouseButtons |= 1;
    } else {
      input_.mouseButtons &= ~1;
    }
    input_.Combine();
  }
  if (options_.stopWhen && options_.stopWhen()) input_.RequestClose();
  // Every run ends: the close box after the quiet time, the end of the kit
  // if even that is ignored, and the run stopped if the screen the engine
  // is in ignores that too (the system menu and the slot screens do).
  if (now >= closeAtMs_) input_.RequestClose();
  // Tested before the shorter limit, which would otherwise return first every time. With closing
  // at 5000 and a grace of 60000, -1 comes from 65000 and the stop at 125000.
  if (now >= closeAtMs_ + 2 * options_.graceMs) {
    std::fprintf(stderr, "%s\n", _("headless: the input is over and the engine still waits in a screen; run stopped"));
    throw BackendStopped{};
  }
  if (now >= closeAtMs_ + options_.graceMs) return -1;
  return 0;
}

// Keeps 31 bits, so the value is never negative and starts again from 0 after about 24.8 days.
int32_t HeadlessBackend::ClockMs() { return static_cast<int32_t>(NowMs() & 0x7FFFFFFF); }

void HeadlessBackend::Rest(std::optional<int32_t> untilMs) {
  int64_t thirds = 3;
  if (untilMs) {
    const int64_t ms = MsUntil(*untilMs, ClockMs());
    // A deadline already reached takes no time and leaves the poll count alone, so a loop resting
    // on it still counts as spinning.
    if (ms == 0) return;
    // Takes off the part of the current millisecond already gone. At 50 thirds (16 ms and 2
    // thirds) with a deadline of 17, this is 1 * 3 - 2 = 1 third, which lands on 17 exactly.
    thirds = std::min<int64_t>(thirds, ms * 3 - thirds_ % 3);
  }
  pumpsInARow_ = 0;
  Advance(thirds);
  TakeDueShots();
}

void HeadlessBackend::SleepMs(int ms) {
  // Advance must not be given a negative span: the frames to mix would wrap to a huge unsigned
  // count.
  if (ms > 0) Advance(3 * static_cast<int64_t>(ms));
  pumpsInARow_ = 0;
  TakeDueShots();
}

LocalTime HeadlessBackend::Now() {
  // A fixed day, moving with virtual time, so saves made in tests are the
  // same on every run.
  const int64_t seconds = NowMs() / 1000;
  // The hour runs from 12 to 23 and then returns to 12, so the date never has to change. 3725
  // seconds give 13:02:05.
  return {2026, 12, 16, static_cast<int>(12 + seconds / 3600 % 12), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

void HeadlessBackend::FinishAudio() {
  if (options_.audioFile.empty() || audioWritten_) return;
  // Set before the write, so a failed write is reported once and not tried again by Finish.
  audioWritten_ = true;
  WriteOutput(options_.audioFile, EncodeWav16(audio_, kMixRate, 2));
}

}  // namespace tategaki
