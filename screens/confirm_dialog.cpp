// The yes/no question over a blurred copy of the screen.
#include <optional>

#include "engine/interface_pictures.h"
#include "engine/screens_api.h"
#include "engine/waits.h"

namespace tategaki {

// Returns 1 for yes and 0 for no, blocking until one is pressed. The box and its question are
// drawn once into `dialog`, so each fade step draws just two images.
int ConfirmDialog(Engine& engine, const char* question) {
  Compositor& draw = engine.kit.draw;
  FontEngine& text = engine.kit.text;
  const int dialog = draw.MakeOffscreen(530, 150, true);
  const int picture = draw.LoadPicture(pictures::kYesNoDialog);
  draw.SelectTarget(dialog);
  draw.DrawImage(0, 0, picture, true);
  text.SetDefaultSize(24);
  text.SetDefaultType(35);
  text.DrawStringDefault(100, 30, question, MakeColour(255, 255, 255), MakeColour(80, 80, 80));
  const int backdrop = draw.MakeOffscreen(800, 600, false);
  draw.SelectTarget(kBackBuffer);
  draw.Present();
  const int restore = draw.MakeOffscreen(800, 600, false);
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, restore);
  // Two copies of the same frame: `restore` stays sharp for the closing fade, while `backdrop` is
  // blurred below.
  draw.Capture(0, 0, 800, 600, backdrop);
  draw.SelectTarget(kBackBuffer);  // presents the frame once
  draw.Present();
  draw.Blur(backdrop, 32, 1500);
  auto drawDialog = [&](int a) {
    draw.SetBlend(1, a);
    draw.DrawImage(0, 0, backdrop, true);
    draw.DrawImage(136, 225, dialog, true);
  };
  for (int a = 0; a < 150; a += 15) {
    engine.backend.PumpMessages();
    drawDialog(a);
    draw.Present();
  }
  drawDialog(255);
  draw.Present();
  // The press that opened the dialog may still be held. A click at (300, 330) on the load screen
  // picks the second slot and also lies inside yes, so without this wait it would answer at once.
  WaitLeftRelease(engine);
  // Yes and no; no is the way back.
  std::optional<ShownHotSpots> spots;
  spots.emplace(engine, std::initializer_list<HotSpot>{{210, 315, 370, 350}, {410, 315, 570, 350}}, 1);
  // The answer is taken on the press inside a button; the screen is not
  // presented meanwhile.
  int answer = -1;
  while (answer < 0) {
    engine.backend.PumpMessages();
    if (engine.backend.input().buttons & 1) {
      if (PointerInRect(engine, 210, 315, 370, 350) == 1) {
        answer = 1;
      } else if (PointerInRect(engine, 410, 315, 570, 350) == 1) {
        answer = 0;
      }
    }
    // Resting after an answer would hold the closing fade back until another input came.
    if (answer < 0) engine.backend.RestUntilInput();
  }
  spots.reset();
  for (int a = 0; a < 200; a += 25) {
    draw.SetBlend(1, a);
    draw.DrawImage(0, 0, restore, false);
    draw.Present();
  }
  draw.SetBlend(1, 255);
  draw.DrawImage(0, 0, restore, false);
  draw.Present();
  for (int image : {dialog, picture, restore, backdrop}) draw.DeleteImage(image);
  text.SetDefaultType(35);
  // The button may still be down here, so a caller that reads clicks next has to wait for its
  // release.
  return answer;
}

}  // namespace tategaki
