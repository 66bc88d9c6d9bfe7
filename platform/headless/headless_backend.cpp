#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/file_write.h"
#include "platform/picture_decode.h"

namespace tategaki {
namespace {

constexpr int64_t kThirdsPerFrame = 50;  // 1000 / 60 ms
constexpr int64_t kMixFramesPerThird = kMixRate / 3000;
// A program that ignores the close box this long is ended by the pump.
constexpr int64_t kGraceAfterCloseMs = 60000;

}  // namespace

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
  std::sort(options_.captureAtMs.begin(), options_.captureAtMs.end());
  const int64_t lastEvent = options_.events.empty() ? 0 : options_.events.back().timeMs;
  closeAtMs_ = lastEvent + options_.quietMs;
}

HeadlessBackend::~HeadlessBackend() { FinishAudio(); }

void HeadlessBackend::Advance(int64_t thirds) {
  thirds_ += thirds;
  if (sounds_ == nullptr) return;
  // Mix exactly as much audio as virtual time has passed.
  const int64_t target = thirds_ * kMixFramesPerThird;
  const auto frames = static_cast<size_t>(target - mixedFrames_);
  if (frames == 0) return;
  mixBuffer_.resize(frames * 2);
  sounds_->Mix(mixBuffer_.data(), frames);
  mixedFrames_ = target;
  if (options_.audioFile.empty()) return;
  for (float v : mixBuffer_) {
    audio_.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
  }
}

void HeadlessBackend::Present(const Surface& frame) {
  ++presents_;
  pumpedSincePresent_ = false;
  lastFrame_.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    std::copy(frame.Row(y), frame.Row(y) + frame.width, lastFrame_.begin() + static_cast<ptrdiff_t>(y) * frame.width);
  }
  Advance(kThirdsPerFrame);
  // The frame on display at a capture time is this one.
  const int64_t now = NowMs();
  bool capture = options_.captureEveryFrame;
  while (nextCapture_ < options_.captureAtMs.size() && options_.captureAtMs[nextCapture_] <= now) {
    capture = true;
    ++nextCapture_;
  }
  if (capture) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame_%08lld.png", static_cast<long long>(now));
    WriteFileReplacing(options_.frameDirectory + name,
                       EncodePng({lastFrame_.data(), frame.width, frame.height, frame.width}, false));
  }
}

int HeadlessBackend::PumpMessages() {
  if (pumpedSincePresent_) Advance(3);
  pumpedSincePresent_ = true;
  const int64_t now = NowMs();
  for (; nextEvent_ < options_.events.size() && options_.events[nextEvent_].timeMs <= now; ++nextEvent_) {
    const InputEvent& event = options_.events[nextEvent_];
    switch (event.kind) {
      case InputEvent::Kind::kMove:
        input_.mouseX = event.a, input_.mouseY = event.b;
        break;
      case InputEvent::Kind::kButtonDown:
        input_.buttons |= event.a;
        break;
      case InputEvent::Kind::kButtonUp:
        input_.buttons &= ~event.a;
        break;
      case InputEvent::Kind::kKeyDown:
        input_.keys[event.a] = true;
        break;
      case InputEvent::Kind::kKeyUp:
        input_.keys[event.a] = false;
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
    }
  }
  // Every run ends: the close box after the quiet time, and the end of the
  // kit if even that is ignored.
  if (now >= closeAtMs_) input_.RequestClose();
  if (now >= closeAtMs_ + kGraceAfterCloseMs) return -1;
  return 0;
}

int32_t HeadlessBackend::ClockMs() { return static_cast<int32_t>(NowMs() & 0x7FFFFFFF); }

void HeadlessBackend::SleepMs(int ms) {
  if (ms > 0) Advance(3 * static_cast<int64_t>(ms));
  pumpedSincePresent_ = false;
}

LocalTime HeadlessBackend::Now() {
  // A fixed day, moving with virtual time, so saves made in tests are the
  // same on every run.
  const int64_t seconds = NowMs() / 1000;
  return {2026, 12, 16, static_cast<int>(12 + seconds / 3600 % 12), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

void HeadlessBackend::FinishAudio() {
  if (options_.audioFile.empty() || audioWritten_) return;
  audioWritten_ = true;
  WriteFileReplacing(options_.audioFile, EncodeWav16(audio_, kMixRate, 2));
}

}  // namespace tategaki
