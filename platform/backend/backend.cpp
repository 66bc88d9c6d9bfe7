#include "platform/backend/backend.h"

#include "platform/files/cp932.h"

namespace tategaki {

void SetCaptionFromSjis(Backend& backend, std::string_view caption) {
  backend.SetCaption(Cp932ToUtf8(caption));
}

namespace {

int WaitForAnyInputFlagged(Backend& backend) {
  while (HeldInput(backend.input()) != 0) {
    if (backend.PumpMessages() == -1) return 0;
    backend.RestUntilInput();
  }
  for (;;) {
    if (backend.PumpMessages() == -1) return 0;
    if (const int found = HeldInput(backend.input()); found != 0) return found;
    backend.RestUntilInput();
  }
}

}  // namespace

int WaitForAnyInput(Backend& backend) {
  const bool outer = backend.waitingForAnyInput;
  backend.waitingForAnyInput = true;
  try {
    const int found = WaitForAnyInputFlagged(backend);
    backend.waitingForAnyInput = outer;
    return found;
  } catch (...) {
    backend.waitingForAnyInput = outer;
    throw;
  }
}

}  // namespace tategaki
