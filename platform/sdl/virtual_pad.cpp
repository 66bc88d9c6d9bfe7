/*
 * Makes a virtual game controller in SDL and sets its buttons for the caller. Set has no effect
 * until Attach has succeeded, and Detach puts both members back to their starting values, so a
 * second call from the destructor does nothing.
 */
#include "platform/sdl/virtual_pad.h"

#include <SDL.h>

namespace tategaki {

// Set hands a PadButton's number to SDL unchanged, so both enums must have the same count.
static_assert(static_cast<int>(PadButton::kCount) == SDL_CONTROLLER_BUTTON_MAX, "PadButton follows SDL's order");
static_assert(static_cast<int>(PadAxis::kCount) == SDL_CONTROLLER_AXIS_MAX, "PadAxis follows SDL's order");

bool VirtualPad::Attach(std::string& why) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "tategaki virtual pad";
  index_ = SDL_JoystickAttachVirtualEx(&desc);
  if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
  // Null after a failed attach and after a failed open alike. The reason is copied before Detach,
  // whose own SDL calls could replace it.
  if (joystick_ == nullptr) {
    why = std::string("no virtual game controller: ") + SDL_GetError();
    Detach();
    return false;
  }
  return true;
}

void VirtualPad::Detach() {
  if (joystick_ != nullptr) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
  joystick_ = nullptr;
  index_ = -1;
}

void VirtualPad::Set(PadButton button, bool down) {
  if (joystick_ == nullptr) return;
  SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), static_cast<int>(button),
                               down ? SDL_PRESSED : SDL_RELEASED);
}

}  // namespace tategaki
