// The picture commands and the visual named commands: pictures fading in,
// mask strips, curtains, fades to black and white, and the display flags.
#include <array>

#include "commands/command.h"
#include "engine/waits.h"

namespace tategaki {
namespace {

// Draws `image` over the whole back buffer (or the current target) at
// alpha `a`, its own alpha ignored or used.
void DrawAt(Engine& engine, int image, int a, bool transparent, int x = 0, int y = 0) {
  // The blend set here stays in force after the call, so plain DrawImage and DrawSubRect calls
  // that follow use this alpha.
  engine.kit.draw.SetBlend(1, a);
  engine.kit.draw.DrawImage(x, y, image, transparent);
}

// Selects `image`, clears it and fills it with one colour at full opacity.
void Fill(Engine& engine, int image, uint32_t colour) {
  SelectAndClear(engine, image);
  engine.kit.draw.SetBlend(1, 255);
  engine.kit.draw.FillBox(0, 0, 800, 600, colour, true);
}

// Leaves the display as the draw target, so callers must select another one before they draw
// again.
void CaptureDisplay(Engine& engine, int image) {
  engine.kit.draw.SelectTarget(kDisplayTarget);
  engine.kit.draw.Capture(0, 0, 800, 600, image);
}

// Loads the picture at `path` into PictureScreen and StageScreen, opaque:
// at alpha blend 255, or, for the one command that leaves the text's blend
// alone, under the blend in force (an opaque draw gives the same pixels).
void LoadPicture(Engine& engine, const std::string& path, bool underBlendInForce) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  const int picture = draw.LoadPicture(path);
  for (int screen : {s.PictureScreen, s.StageScreen}) {
    draw.SelectTarget(screen);
    if (!underBlendInForce) draw.SetBlend(1, 255);
    draw.DrawImage(0, 0, picture, false);
  }
  draw.DeleteImage(picture);
  draw.SelectTarget(kBackBuffer);
}

// Rebuilds StageScreen with the dimming and frame the flags ask for. Only a dimmed stage is then
// faded in, since the effects before it leave the picture undimmed on the back buffer.
void ComposeAndFade(Engine& engine) {
  ComposeStage(engine, engine.s().PictureScreen);
  if (engine.s().StageDimmed == 1) FadeInStage(engine);
}

// A fade of the displayed screen to one colour over `steps`.
void FadeDisplayTo(Engine& engine, uint32_t colour, int first, int step, int last, bool presentFirst) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  // Brings pending drawing to the display so that the capture below includes it. "black_02" passes
  // false and fades from what is already displayed.
  if (presentFirst) PresentFrame(engine);
  CaptureDisplay(engine, s.StageScreen);
  Fill(engine, s.EffectScreenA, colour);
  draw.SelectTarget(kBackBuffer);
  for (int a = first; a <= last; a += step) {
    // Each step starts again from the captured screen, so the colour's opacity is a and does not
    // build up from step to step.
    DrawAt(engine, s.StageScreen, 255, false);
    DrawAt(engine, s.EffectScreenA, a, true);
    PresentFrame(engine);
    engine.backend.PumpMessages();
  }
}

}  // namespace

void ComposeStage(Engine& engine, int picture) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  const int bright = s.StageDimmed == 1 ? 150 : 255;
  draw.SetBright(bright, bright, bright);
  draw.SelectTarget(s.StageScreen);
  DrawAt(engine, picture, 255, false);
  if (s.FrameOn == 1) {
    // Full brightness returns before the frame is drawn, so dimming darkens only the picture.
    draw.SetBright(255, 255, 255);
    draw.SelectTarget(s.StageScreen);
    DrawAt(engine, s.FrameScreen, 255, true);
  }
  // Needed when the frame branch is skipped; otherwise a dimmed stage would leave later drawing
  // dark as well.
  draw.SetBright(255, 255, 255);
  draw.SelectTarget(kBackBuffer);
}

void ShowPicture(Engine& engine, Command& command) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  const std::string& kind = command.extension;
  if (kind == "jp1") draw.SelectTarget(kBackBuffer);
  // The path arrives ending in its dot. The command's extension only picks the effect: "jp3" also
  // reads a .jpg file.
  command.path += "jpg";
  if (!FileExists(engine, command.path)) {
    // "jp1", "jp2" and "jp4" report and wait for a key; the others are silent.
    if (kind == "jp1" || kind == "jp2" || kind == "jp4") {
      ReportMissing(engine, command.path);
      PresentFrame(engine);
      WaitForAnyInput(engine.backend);
    }
    return;
  }
  // Code that reads CurrentPictureName during the present sees the new name only for "jp3". A
  // missing file has returned above and leaves the old name in place.
  if (kind == "jp3") {
    s.CurrentPictureName.Set(command.path);
    PresentFrame(engine);
  } else {
    PresentFrame(engine);
    s.CurrentPictureName.Set(command.path);
  }
  LoadPicture(engine, command.path, /*underBlendInForce=*/kind == "jp2");
  draw.SelectTarget(kBackBuffer);

  if (kind == "jpg") {
    // The old screen is not redrawn between steps, so as long as a present keeps the back buffer,
    // the blends add up: after a = 1, 6, ... 51 the picture is already about 70 percent opaque.
    // The loop ends at 251, hence the closing draw at 255.
    for (int a = 1; a <= 251; a += 5) {
      DrawAt(engine, s.PictureScreen, a, false);
      PresentFrame(engine);
    }
    DrawAt(engine, s.PictureScreen, 255, false);
    PresentFrame(engine);
    ComposeAndFade(engine);
  } else if (kind == "jp1") {
    // The picture revealed through 16 mask strips sliding left.
    draw.SetBlend(1, 255);
    // sx takes 34 values, 100, 97, ... 1, and all strips show the same 50-pixel window of the
    // mask. The picture is redrawn each frame so that the last frame's strips do not remain.
    for (int sx = 100; sx >= 1; sx -= 3) {
      draw.DrawImage(0, 0, s.StageScreen, false);
      for (int dx = 0; dx <= 750; dx += 50) draw.DrawSubRect(dx, 0, sx, 0, 50, 600, s.FadeMaskImage, true, false);
      engine.backend.PumpMessages();
      WaitMs(engine, 10);
      PresentFrame(engine);
    }
    ComposeAndFade(engine);
  } else if (kind == "jp2") {
    // Both flags stay cleared for later pictures too. ComposeStage is not needed, because
    // LoadPicture left the plain picture in StageScreen.
    s.StageDimmed = 0;
    s.FrameOn = 0;
    draw.DrawImage(0, 0, s.StageScreen, false);
    PresentFrame(engine);
  } else if (kind == "jp3") {
    for (int a = 1; a <= 255; ++a) {
      DrawAt(engine, s.PictureScreen, a, false);
      PresentFrame(engine);
    }
    DrawAt(engine, s.PictureScreen, 255, false);
    PresentFrame(engine);
    WaitMs(engine, 20);
    ComposeAndFade(engine);
  } else {  // "jp4"
    s.StageDimmed = 0;
    s.FrameOn = 0;
    // Ten frames: a slow start up to 40, then a jump through 180 to 255, so no closing draw is
    // needed.
    for (int a : {5, 10, 15, 20, 25, 30, 35, 40, 180, 255}) {
      DrawAt(engine, s.PictureScreen, a, false);
      PresentFrame(engine);
    }
  }
}

// Fades a PNG in over the back buffer, then merges it into PictureScreen. StageScreen and
// CurrentPictureName keep their values, and a missing file is skipped silently.
void ShowOverlay(Engine& engine, Command& command) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  command.path += "png";
  if (!FileExists(engine, command.path)) return;
  PresentFrame(engine);
  const int overlay = draw.LoadPicture(command.path);
  draw.SelectTarget(kBackBuffer);
  for (int a = 0; a <= 240; a += 15) {
    DrawAt(engine, overlay, a, true);
    PresentFrame(engine);
  }
  DrawAt(engine, overlay, 255, true);
  PresentFrame(engine);
  draw.SelectTarget(s.PictureScreen);
  // Relies on the alpha of 255 set by the last DrawAt to merge the overlay at full strength.
  draw.DrawImage(0, 0, overlay, true);
  draw.DeleteImage(overlay);
  draw.SelectTarget(kBackBuffer);
}

// Returns false, with nothing drawn or changed, when the name is not one of the visual commands.
bool RunVisualCommand(Engine& engine, const std::string& name) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  if (name == "txtwrite") {
    // The page's text once more, 2 pixels right and down, fading in.
    SelectAndClear(engine, s.EffectScreenA);
    draw.SetBlend(17, 255);
    draw.DrawImage(0, 0, s.TextLayer, true);
    CaptureDisplay(engine, s.EffectScreenB);
    draw.SelectTarget(kBackBuffer);
    // Five frames, v = 10, 25, 40, 55, 70, each rebuilt from the captured display so that the
    // shifted copy does not add up. The draws after the loop then show it at 255.
    for (int v = 10; v <= 70; v += 15) {
      draw.SetBlend(17, 255);
      draw.DrawImage(0, 0, s.EffectScreenB, true);
      draw.SetBlend(17, v);
      draw.DrawImage(2, 2, s.EffectScreenA, true);
      PresentFrame(engine);
    }
    draw.SetBlend(17, 255);
    draw.DrawImage(0, 0, s.EffectScreenB, true);
    draw.DrawImage(2, 2, s.TextLayer, true);
    PresentFrame(engine);
  } else if (name == "fill_blk") {
    PresentFrame(engine);
    CaptureDisplay(engine, s.StageScreen);
    draw.SelectTarget(kBackBuffer);
    DrawAt(engine, s.StageScreen, 255, false);
    // The mask window moves the other way from "jp1", 0 to 100, over 101 frames with a 20 ms wait
    // after each, so at least about two seconds.
    for (int sx = 0; sx <= 100; ++sx) {
      for (int dx = 0; dx <= 750; dx += 50) {
        draw.DrawSubRect(dx, 0, sx, 0, 50, 600, s.FillBlackImage, true, false);
        engine.backend.PumpMessages();
      }
      PresentFrame(engine);
      WaitMs(engine, 20);
    }
    Fill(engine, s.StageScreen, MakeColour(0, 0, 0));
    draw.SelectTarget(kBackBuffer);
    WaitMs(engine, 500);
  } else if (name == "curtain1") {
    PresentFrame(engine);
    CaptureDisplay(engine, s.StageScreen);
    draw.SelectTarget(kBackBuffer);
    WaitMs(engine, 500);
    DrawAt(engine, s.StageScreen, 255, false);
    // The image enters from beyond the right edge and moves left in 96 steps of 10 pixels. The
    // captured screen is not redrawn, so earlier positions are drawn over, not erased.
    for (int x = 800; x >= -150; x -= 10) {
      draw.DrawImage(x, 0, s.FillBlackImage, true);
      PresentFrame(engine);
      engine.backend.PumpMessages();
    }
    Fill(engine, s.StageScreen, MakeColour(0, 0, 0));
    draw.SelectTarget(kBackBuffer);
    DrawAt(engine, s.StageScreen, 255, false);
    PresentFrame(engine);
    WaitMs(engine, 500);
  } else if (name == "white_01" || name == "white_02") {
    const bool slow = name == "white_01";
    // "white_01" takes 255 steps of 1; "white_02" takes 26 steps, 1, 11, ... 251.
    FadeDisplayTo(engine, MakeColour(255, 255, 255), 1, slow ? 1 : 10, slow ? 255 : 251, true);
    Fill(engine, s.StageScreen, MakeColour(255, 255, 255));
    draw.SelectTarget(kBackBuffer);
    if (slow) WaitMs(engine, 500);
  } else if (name == "black_01" || name == "black_02") {
    const bool slow = name == "black_01";
    FadeDisplayTo(engine, MakeColour(0, 0, 0), 1, slow ? 5 : 15, slow ? 251 : 241, slow);
    Fill(engine, s.StageScreen, MakeColour(0, 0, 0));
    draw.SelectTarget(kBackBuffer);
    // The fade stops at 251 or 241, short of full black, so this draw completes it.
    DrawAt(engine, s.StageScreen, 255, false);
    PresentFrame(engine);
  } else if (name == "frame_on" || name == "frame_of") {
    // Only the flag changes here. ComposeStage reads it, so the stage changes when it is next
    // composed.
    s.FrameOn = name == "frame_on" ? 1 : 0;
  } else if (name == "bright_d" || name == "bright_u") {
    s.StageDimmed = name == "bright_d" ? 1 : 0;
  } else if (name == "tback_on" || name == "tback_of") {
    s.TextBackOn = name == "tback_on" ? 1 : 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace tategaki
