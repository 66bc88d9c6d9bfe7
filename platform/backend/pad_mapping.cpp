#include "platform/backend/pad_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/backend/dik.h"

namespace tategaki {
namespace {

constexpr std::string_view kButtonNames[] = {
    "a",          "b",          "x",         "y",          "back",    "guide",   "start",
    "leftstick",  "rightstick", "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft",
    "dpright",    "misc1",      "paddle1",   "paddle2",    "paddle3", "paddle4", "touchpad"};
constexpr std::string_view kAxisNames[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
static_assert(std::size(kButtonNames) == static_cast<size_t>(PadButton::kCount));
static_assert(std::size(kAxisNames) == static_cast<size_t>(PadAxis::kCount));

// A press shorter than this still lasts it, so that the engine, which looks
// at what is held once or twice a frame, sees it.
constexpr int64_t kMinimumHoldMs = 50;
// A click made for the reader (B on a screen's back spot, a tap) lasts
// this long.
constexpr int64_t kClickMs = 60;
// The left stick counts as a d-pad press beyond this, and as let go below
// the second; the right stick moves the pointer beyond the third, at up to
// kPointerSpeed pixels a second.
constexpr int kStickPress = 16000, kStickRelease = 8000, kStickDeadZone = 8000;
constexpr double kPointerSpeed = 800;
constexpr int kTriggerPress = 16000, kTriggerRelease = 8000;
// Where Start puts the pointer: inside the menu strip (x 0 to 60, y 0 to
// 650), which opens the system menu at the next look of a wait.
constexpr int kStripX = 30, kStripY = 300;
// Touch, in fractions of the picture: a finger that moved less than this
// taps; one that went down this near the left edge and moved right this
// far swipes the menu in; two fingers moving this far turn the wheel.
constexpr double kTapSlop = 0.03, kEdge = 0.03, kEdgeSwipe = 0.08, kWheelSwipe = 0.08;

int Centre(int a, int b) { return (a + b) / 2; }

}  // namespace

std::optional<PadButton> PadButtonFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kButtonNames); ++i) {
    if (kButtonNames[i] == name) return static_cast<PadButton>(i);
  }
  return std::nullopt;
}

std::optional<PadAxis> PadAxisFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kAxisNames); ++i) {
    if (kAxisNames[i] == name) return static_cast<PadAxis>(i);
  }
  return std::nullopt;
}

int NextSpot(const ScreenSpots& screen, int from, int dx, int dy) {
  if (from < 0 || from >= screen.count) return from;
  const HotSpot& f = screen.spots[from];
  const int fx = Centre(f.x1, f.x2), fy = Centre(f.y1, f.y2);
  int best = from;
  long bestScore = 0;
  for (int i = 0; i < screen.count; ++i) {
    if (i == from) continue;
    const HotSpot& s = screen.spots[i];
    const long ex = Centre(s.x1, s.x2) - fx, ey = Centre(s.y1, s.y2) - fy;
    const long along = ex * dx + ey * dy;
    if (along <= 0) continue;
    const long score = along + 2 * std::labs(ex * dy - ey * dx);
    if (best == from || score < bestScore) best = i, bestScore = score;
  }
  return best;
}

void PadMapping::MoveFocus(int dx, int dy, InputState& input) {
  if (!InScreen(input)) return;
  if (focus_ < 0 || focus_ >= input.screen.count || !padPointer_) {
    // The first move from the mouse's pointer lands on the spot under it
    // or the nearest, and goes no further.
    placePending_ = false;
    focus_ = -1;
    PlaceAtFocus(input);
    return;
  }
  focus_ = NextSpot(input.screen, focus_, dx, dy);
  PlaceAtFocus(input);
}

void PadMapping::PlaceAtFocus(InputState& input) {
  const ScreenSpots& screen = input.screen;
  if (focus_ < 0 || focus_ >= screen.count) {
    // The spot under the pointer, or else the one whose centre is nearest.
    long best = -1;
    for (int i = 0; i < screen.count; ++i) {
      const HotSpot& s = screen.spots[i];
      const long ex = Centre(s.x1, s.x2) - input.mouseX, ey = Centre(s.y1, s.y2) - input.mouseY;
      const bool inside = s.x1 <= input.mouseX && input.mouseX <= s.x2 && s.y1 <= input.mouseY && input.mouseY <= s.y2;
      const long distance = inside ? 0 : ex * ex + ey * ey;
      if (best < 0 || distance < best) best = distance, focus_ = i;
    }
  }
  if (focus_ < 0) return;
  const HotSpot& s = screen.spots[focus_];
  input.mouseX = Centre(s.x1, s.x2), input.mouseY = Centre(s.y1, s.y2);
  pointerX_ = input.mouseX, pointerY_ = input.mouseY;
  pointerOwned_ = padPointer_ = true;
}

void PadMapping::OpenMenu(InputState& input, bool byPad) {
  input.mouseX = kStripX, input.mouseY = kStripY;
  pointerX_ = kStripX, pointerY_ = kStripY;
  pointerOwned_ = true;
  padPointer_ = byPad;
}

void PadMapping::LeaveScreen(int64_t nowMs, InputState& input) {
  const ScreenSpots& screen = input.screen;
  if (screen.back >= 0 && screen.back < screen.count) {
    focus_ = screen.back;
    PlaceAtFocus(input);
    leftPulseUntil_ = nowMs + kClickMs;
  } else {
    rightPulseUntil_ = nowMs + kClickMs;
  }
}

void PadMapping::Press(PadButton button, int64_t nowMs, InputState& input) {
  const int b = static_cast<int>(button);
  givesButtons_[b] = 0;
  givesKey_[b] = 0;
  const bool screen = InScreen(input);
  switch (button) {
    case PadButton::kA:
      givesButtons_[b] = 1;
      break;
    case PadButton::kB:
      if (screen) {
        LeaveScreen(nowMs, input);
      } else {
        givesButtons_[b] = 2;
      }
      break;
    case PadButton::kStart:
      if (screen) {
        LeaveScreen(nowMs, input);
      } else {
        OpenMenu(input, true);
      }
      break;
    case PadButton::kY:
      if (!screen) givesKey_[b] = dik::kUp;
      break;
    case PadButton::kX:
      if (!screen) ++input.autoTogglePresses;
      break;
    case PadButton::kBack:
      if (screen && input.screen.pagesByWheel) {
        LeaveScreen(nowMs, input);
      } else if (!screen) {
        input.wheelTotal += kWheelUnitsPerNotch;
      }
      break;
    case PadButton::kLeftShoulder:
      if (!screen || input.screen.pagesByWheel) input.wheelTotal += kWheelUnitsPerNotch;
      break;
    case PadButton::kRightShoulder:
      if (!screen) {
        givesKey_[b] = dik::kLeftShift;
      } else if (input.screen.pagesByWheel) {
        input.wheelTotal -= kWheelUnitsPerNotch;
      }
      break;
    case PadButton::kDpadUp: MoveFocus(0, -1, input); break;
    case PadButton::kDpadDown: MoveFocus(0, 1, input); break;
    case PadButton::kDpadLeft: MoveFocus(-1, 0, input); break;
    case PadButton::kDpadRight: MoveFocus(1, 0, input); break;
    default:
      break;
  }
}

void PadMapping::Release(PadButton button, InputState&) {
  const int b = static_cast<int>(button);
  held_[b] = false;
  releaseLater_[b] = false;
  givesButtons_[b] = 0;
  givesKey_[b] = 0;
}

void PadMapping::Button(PadButton button, bool down, int64_t nowMs, InputState& input, int64_t pad) {
  const int b = static_cast<int>(button);
  if (b < 0 || b >= kButtons) return;
  // Two pads holding one button hold it once: the press is the first's,
  // the release the last's.
  std::vector<int64_t>& holders = holders_[b];
  const auto holder = std::find(holders.begin(), holders.end(), pad);
  if (down) {
    if (holder != holders.end()) return;
    holders.push_back(pad);
    if (held_[b] && !releaseLater_[b]) return;
    held_[b] = true;
    releaseLater_[b] = false;
    pressedAt_[b] = nowMs;
    Press(button, nowMs, input);
  } else {
    if (holder == holders.end()) return;
    holders.erase(holder);
    if (!holders.empty() || !held_[b]) return;
    if (nowMs < pressedAt_[b] + kMinimumHoldMs) {
      releaseLater_[b] = true;
    } else {
      Release(button, input);
    }
  }
  Apply(input);
}

void PadMapping::PadGone(int64_t pad, int64_t nowMs, InputState& input) {
  for (int b = 0; b < kButtons; ++b) {
    const auto& holders = holders_[b];
    if (std::find(holders.begin(), holders.end(), pad) != holders.end()) {
      Button(static_cast<PadButton>(b), false, nowMs, input, pad);
    }
  }
}

void PadMapping::Axis(PadAxis axis, int value, int64_t, InputState& input) {
  const int a = static_cast<int>(axis);
  if (a < 0 || a >= static_cast<int>(PadAxis::kCount)) return;
  axes_[a] = std::clamp(value, -32768, 32767);
  if (axis == PadAxis::kLeftX || axis == PadAxis::kLeftY) {
    // The left stick as a d-pad: a move when it leaves the middle.
    auto direction = [](int v, int was) {
      if (std::abs(v) >= kStickPress) return v > 0 ? 1 : -1;
      if (std::abs(v) < kStickRelease) return 0;
      return was;
    };
    const int x = direction(axes_[static_cast<int>(PadAxis::kLeftX)], stickX_);
    const int y = direction(axes_[static_cast<int>(PadAxis::kLeftY)], stickY_);
    if (x != 0 && x != stickX_) MoveFocus(x, 0, input);
    if (y != 0 && y != stickY_) MoveFocus(0, y, input);
    stickX_ = x, stickY_ = y;
  } else if (axis == PadAxis::kRightTrigger) {
    if (value >= kTriggerPress) triggerHeld_ = true;
    if (value < kTriggerRelease) triggerHeld_ = false;
    input.skipHeld = triggerHeld_;
  }
  Apply(input);
}

void PadMapping::Touch(TouchPhase phase, int64_t finger, double x, double y, int64_t nowMs, InputState& input) {
  x = std::clamp(x, 0.0, 1.0), y = std::clamp(y, 0.0, 1.0);
  auto find = [&]() -> Finger* {
    for (Finger& f : fingers_) {
      if (f.id == finger) return &f;
    }
    return nullptr;
  };
  auto averageY = [&] {
    double sum = 0;
    for (const Finger& f : fingers_) sum += f.y;
    return sum / 2;
  };
  switch (phase) {
    case TouchPhase::kDown: {
      if (find() != nullptr) break;
      Finger* slot = nullptr;
      for (Finger& f : fingers_) {
        if (f.id < 0 && slot == nullptr) slot = &f;
      }
      if (slot == nullptr) break;  // a third finger plays no part
      *slot = {finger, x, y, x, y};
      ++fingersDown_;
      if (fingersDown_ == 1) {
        touchStartMs_ = nowMs;
        touchMoved_ = touchDone_ = twoFingers_ = false;
      } else {
        twoFingers_ = true;
        touchDone_ = true;  // no tap, no long press
        swipeAnchorY_ = averageY();
      }
      break;
    }
    case TouchPhase::kMove: {
      Finger* f = find();
      if (f == nullptr) break;
      f->x = x, f->y = y;
      if (std::hypot(x - f->startX, y - f->startY) >= kTapSlop) touchMoved_ = true;
      if (twoFingers_ && fingersDown_ == 2) {
        const double moved = averageY() - swipeAnchorY_;
        if (std::abs(moved) >= kWheelSwipe) {
          input.wheelTotal += moved > 0 ? kWheelUnitsPerNotch : -kWheelUnitsPerNotch;
          swipeAnchorY_ += moved > 0 ? kWheelSwipe : -kWheelSwipe;
        }
      } else if (!twoFingers_ && !touchDone_ && f->startX < kEdge && x - f->startX >= kEdgeSwipe) {
        OpenMenu(input, false);
        touchDone_ = true;
      }
      break;
    }
    case TouchPhase::kUp: {
      Finger* f = find();
      if (f == nullptr) break;
      if (fingersDown_ == 1 && !touchDone_ && !touchMoved_) {
        // A tap: a left click where the finger was.
        input.mouseX = static_cast<int>(std::lround(x * 800)), input.mouseY = static_cast<int>(std::lround(y * 600));
        pointerOwned_ = true, padPointer_ = false;
        leftPulseUntil_ = nowMs + kClickMs;
      }
      *f = Finger{};
      --fingersDown_;
      break;
    }
  }
  Apply(input);
}

void PadMapping::Tick(int64_t nowMs, InputState& input) {
  for (int b = 0; b < kButtons; ++b) {
    if (releaseLater_[b] && nowMs >= pressedAt_[b] + kMinimumHoldMs) Release(static_cast<PadButton>(b), input);
  }
  if (leftPulseUntil_ >= 0 && nowMs >= leftPulseUntil_) leftPulseUntil_ = -1;
  if (rightPulseUntil_ >= 0 && nowMs >= rightPulseUntil_) rightPulseUntil_ = -1;
  // A screen entered or left since the last look.
  if (input.screen.serial != serial_) {
    serial_ = input.screen.serial;
    focus_ = -1;
    placePending_ = padPointer_ && InScreen(input);
    if (!InScreen(input) && pointerOwned_ && input.mouseX <= 60 && input.mouseY <= 650) {
      // Back to the text with the pointer the pad left in the menu strip:
      // out of it, or the menu would open again at once.
      input.mouseX = 400, input.mouseY = 300;
      pointerX_ = 400, pointerY_ = 300;
    }
  }
  // The focus is placed once the press that opened the screen is let go,
  // so that the press does not land on the new screen's spot.
  if (placePending_ && !held_[static_cast<int>(PadButton::kA)] && leftPulseUntil_ < 0) {
    placePending_ = false;
    PlaceAtFocus(input);
  }
  // The right stick moves the pointer freely.
  const int rx = axes_[static_cast<int>(PadAxis::kRightX)], ry = axes_[static_cast<int>(PadAxis::kRightY)];
  if (lastTickMs_ >= 0) {
    const double seconds = static_cast<double>(std::min<int64_t>(nowMs - lastTickMs_, 50)) / 1000;
    if (std::abs(rx) >= kStickDeadZone || std::abs(ry) >= kStickDeadZone) {
      if (static_cast<int>(pointerX_) != input.mouseX || static_cast<int>(pointerY_) != input.mouseY) {
        pointerX_ = input.mouseX, pointerY_ = input.mouseY;  // placed since by someone else
      }
      auto speed = [](int v) { return std::abs(v) < kStickDeadZone ? 0.0 : v / 32767.0 * kPointerSpeed; };
      pointerX_ = std::clamp(pointerX_ + speed(rx) * seconds, 0.0, 799.0);
      pointerY_ = std::clamp(pointerY_ + speed(ry) * seconds, 0.0, 599.0);
      input.mouseX = static_cast<int>(pointerX_), input.mouseY = static_cast<int>(pointerY_);
      pointerOwned_ = padPointer_ = true;
    }
  }
  lastTickMs_ = nowMs;
  // A finger held still: a right click once.
  if (fingersDown_ == 1 && !touchDone_ && !touchMoved_ && nowMs - touchStartMs_ >= kLongPressMs) {
    touchDone_ = true;
    for (const Finger& f : fingers_) {
      if (f.id < 0) continue;
      input.mouseX = static_cast<int>(std::lround(f.x * 800)), input.mouseY = static_cast<int>(std::lround(f.y * 600));
    }
    pointerOwned_ = true, padPointer_ = false;
    rightPulseUntil_ = nowMs + kClickMs;
  }
  Apply(input);
}

void PadMapping::Apply(InputState& input) {
  int buttons = 0;
  std::array<bool, 256> keys{};
  int padHeld = 0;
  for (int b = 0; b < kButtons; ++b) {
    if (!held_[b]) continue;
    ++padHeld;
    buttons |= givesButtons_[b];
    if (givesKey_[b] != 0) keys[givesKey_[b]] = true;
  }
  if (leftPulseUntil_ >= 0) buttons |= 1;
  if (rightPulseUntil_ >= 0) buttons |= 2;
  input.padButtons = buttons;
  input.padKeys = keys;
  input.Combine();
  input.padButtonsHeld = padHeld;
  // Shown while the pad placed the pointer: a mouse moved since has it.
  input.padFocus = padPointer_ && InScreen(input) && focus_ >= 0 && focus_ < input.screen.count ? focus_ : -1;
}

}  // namespace tategaki
