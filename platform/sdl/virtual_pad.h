// A game controller made by SDL's virtual joystick driver, with SDL's own
// buttons and axes (which SDL maps by itself): a pad plugged into a
// running sdl back end without a device, for tests on a real window.
#pragma once

#include <string>

#include "platform/backend/pad_mapping.h"

namespace tategaki {

class VirtualPad {
 public:
  VirtualPad() = default;
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;
  ~VirtualPad() { Detach(); }

  // Plugs the pad in, once SDL runs; the back end opens it at its next
  // pump. False, with the reason in `why`, when SDL cannot make it.
  bool Attach(std::string& why);
  // Pulls it out; must come before SDL is closed.
  void Detach();
  // From any thread.
  void Set(PadButton button, bool down);

 private:
  int index_ = -1;
  void* joystick_ = nullptr;  // SDL_Joystick
};

}  // namespace tategaki
