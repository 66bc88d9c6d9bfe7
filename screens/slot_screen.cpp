/*
 * Builds the picture of the three slots off the display, fades it in, and publishes the areas that
 * can be clicked. The slots' date lines are read first; an empty one marks its slot as unfilled,
 * and that flag decides the text, the thumbnail and the label. The caller keeps the returned image
 * and hands it back at the next build, which deletes it, so only the newest handle may be used.
 */
#include "screens/slot_screen.h"

#include "engine/texts.h"
#include "engine/waits.h"

namespace tategaki {
namespace {

constexpr int kLineX = 265, kLabelX = 514, kThumbX = 569;
// The "Delete" labels are drawn at these heights but clicked by `kDeleteY`, so the two must change
// together.
constexpr int kLineY[kSlots] = {134, 291, 439};
constexpr int kThumbY[kSlots] = {84, 237, 380};

}  // namespace

int BuildSlotScreen(Engine& engine, const SlotScreenLook& look, int entryCapture, bool firstBuild,
                    int previousScreen, bool filled[kSlots]) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  FontEngine& text = engine.kit.text;
  draw.DeleteImage(previousScreen);
  const int screen = draw.MakeOffscreen(800, 600, false);
  const int background = draw.LoadPicture(look.background);
  draw.SelectTarget(screen);
  draw.SetBlend(1, 255);
  draw.DrawImage(0, 0, background, false);
  draw.DeleteImage(background);
  // Set at each build because `ConfirmDialog` leaves size 24 and type 35 behind.
  if (look.loadScreen) {
    text.SetDefaultSize(17);
    text.SetDefaultType(34);
  }
  std::string lines[kSlots];
  for (int slot = 1; slot <= kSlots; ++slot) lines[slot - 1] = SlotDateLine(engine, slot, look.lineLimit);
  draw.SelectTarget(screen);
  for (int i = 0; i < kSlots; ++i) {
    filled[i] = !lines[i].empty();
    const std::string shown = filled[i] ? lines[i] : texts::kNoData;
    if (look.loadScreen && i == 2 && filled[i]) {
      text.DrawStringDefault(kLineX, kLineY[i], shown, MakeColour(255, 240, 240));
    }
    text.DrawString(kLineX, kLineY[i], shown, look.lineColour, s.SlotTextFont);
  }
  engine.backend.PumpMessages();
  // The thumbnails, shrunk from 800x600 to 266x200 and halved to 133x100.
  for (int i = 0; i < kSlots; ++i) {
    if (!filled[i]) continue;
    const int thumbnail = draw.MakeOffscreen(266, 200, false);
    const int picture = draw.LoadPicture(SlotThumbnailName(i + 1));
    draw.SelectTarget(thumbnail);
    draw.DrawStretched(0, 0, 266, 200, picture, false);
    draw.HalfSize(thumbnail, 2);
    draw.SelectTarget(screen);
    draw.DrawSubRect(kThumbX, kThumbY[i], 0, 0, 133, 100, thumbnail, false, false);
    draw.DeleteImage(thumbnail);
    draw.DeleteImage(picture);
  }
  for (int i = 0; i < kSlots; ++i) {
    if (filled[i]) text.DrawString(kLabelX, kLineY[i], texts::kDelete, look.labelColour, s.SlotLabelFont);
  }
  draw.SelectTarget(kBackBuffer);
  for (int a = 0; a < 200; a += 16) {
    // Repainting the entry picture under each step keeps the steps from adding up. A rebuild
    // instead blends over what the back buffer holds.
    if (firstBuild) {
      draw.SetBlend(1, 255);
      draw.DrawImage(0, 0, entryCapture, false);
    }
    draw.SetBlend(1, a);
    draw.DrawImage(0, 0, screen, false);
    draw.Present();
  }
  draw.SetBlend(1, 255);
  draw.DrawImage(0, 0, screen, false);
  draw.Present();
  return screen;
}

// These areas repeat the rectangles that the save and load screens test for clicks, so a change
// belongs in all three places.
ShownHotSpots ShowSlotScreenSpots(Engine& engine) {
  return ShownHotSpots(engine, {{230, kRowY[0][0], 750, kRowY[0][1]}, {230, kRowY[1][0], 750, kRowY[1][1]},
                                {230, kRowY[2][0], 750, kRowY[2][1]}, {565, 530, 713, 573}});
}

}  // namespace tategaki
