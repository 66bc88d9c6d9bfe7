// The system menu over a blurred copy of the screen: text speed, the in-page
// wait setting, save, load, backlog, hiding the text, return to title and
// quit; and the settings file it reads and writes.
#include "engine/screens_api.h"
#include "engine/script_buffer.h"
#include "engine/settings_file.h"
#include "engine/startup.h"
#include "engine/texts.h"
#include "engine/waits.h"

namespace tategaki {
namespace {

struct SpeedChoice {
  int speed, x1, x2, markerX;
};
constexpr SpeedChoice kSpeeds[] = {{1, 23, 48, 26},     {2, 55, 80, 58},     {3, 87, 112, 90},
                                   {4, 119, 144, 123},  {8, 151, 176, 154},  {30, 183, 208, 186}};

void WriteSettings(Engine& engine, int speed, int skip) {
  WriteSettingsFile(engine.kit.files, {speed, skip});
}

// The settings at opening: line 1 only; the file is made when missing.
void ReadSpeed(Engine& engine) {
  EngineState& s = engine.s();
  if (const std::optional<Settings> settings = ReadSettingsFile(engine.kit.files)) {
    s.TextSpeed = settings->textSpeed;
  } else {
    WriteSettings(engine, 1, 0);
    s.TextSpeed = 1;
  }
}

// The settings at closing: rewritten when the file is there, else made anew
// with the defaults, which then hold in memory too.
void StoreSettings(Engine& engine) {
  EngineState& s = engine.s();
  if (FileExists(engine, kSettingsFile)) {
    WriteSettings(engine, s.TextSpeed, s.SkipLineWait);
  } else {
    WriteSettings(engine, 1, 0);
    s.TextSpeed = 1;
    s.SkipLineWait = 0;
  }
}

void DrawMenuFrame(Engine& engine, int backdrop) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  draw.DrawImage(0, 0, backdrop, false);
  draw.DrawImage(0, 0, s.MenuStripImage, true);
  for (const SpeedChoice& choice : kSpeeds) {
    if (choice.speed == s.TextSpeed) draw.DrawImage(choice.markerX, 346, s.MenuSpeedImage, true);
  }
  if (s.SkipLineWait != 0 && s.SkipLineWait != 1) s.SkipLineWait = 0;
  draw.DrawImage(s.SkipLineWait == 1 ? 186 : 123, 263, s.MenuSpeedImage, true);
}

// The menu's own hide-text view, keeping its copy in `capture`.
void HideTextInMenu(Engine& engine, int capture) {
  Compositor& draw = engine.kit.draw;
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, capture);
  draw.SelectTarget(kBackBuffer);
  FadeImageIn(engine, engine.s().PictureScreen);
  WaitForAnyInput(engine.backend);
  FadeImageIn(engine, capture);
}

enum class Leave { kStay, kWithFade, kWithoutFade };

// Return to title: false (and the menu ends at once) when the first
// script cannot be opened.
bool ReturnToTitle(Engine& engine) {
  EngineState& s = engine.s();
  if (!FileExists(engine, "data/000_0001.txt")) {
    ShowReaderMessage(engine, texts::kFileOpenFailed);
    return false;
  }
  for (int v = 255; v >= 0; v -= 5) {
    engine.kit.sound.SetVolume(v, s.BgmHandle);
    engine.kit.sound.SetVolume(v, s.SoundEffectHandle);
    WaitMs(engine, 10);
  }
  engine.kit.sound.Stop(s.BgmHandle);
  FadeScreenToBlack(engine);
  LoadScriptFile(engine, "data/000_0001.txt");
  s.ScriptPath.Set("data/000_0001.txt");
  ClearHistory(engine);
  s.HistoryCount = 1;
  s.LastPageStart = 1;
  s.RestartFlag = 1;
  return true;
}

}  // namespace

void FadeScreenToBlack(Engine& engine) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, s.EffectScreenA);
  draw.SelectTarget(s.EffectScreenB);  // presents the frame once
  draw.SetBlend(1, 255);
  draw.FillBox(0, 0, 800, 600, MakeColour(0, 0, 0), true);
  draw.SelectTarget(kBackBuffer);
  for (int a = 1; a <= 251; a += 10) {
    draw.SetBlend(1, 255);
    draw.DrawImage(0, 0, s.EffectScreenA, false);
    draw.SetBlend(1, a);
    draw.DrawImage(0, 0, s.EffectScreenB, true);
    PresentFrame(engine);
    engine.backend.PumpMessages();
  }
  draw.SetBlend(1, 255);
  draw.DrawImage(0, 0, s.EffectScreenB, true);
  SelectAndClear(engine, s.StageScreen);
  SelectAndClear(engine, s.TextLayer);
}

void SystemMenu(Engine& engine) {
  EngineState& s = engine.s();
  Compositor& draw = engine.kit.draw;
  // Opening: the screen as it is, a blurred backdrop of it, the settings.
  s.MenuCapture = draw.MakeOffscreen(800, 600, true);
  const int backdrop = draw.MakeOffscreen(800, 600, true);
  draw.SelectTarget(kDisplayTarget);
  draw.Capture(0, 0, 800, 600, s.MenuCapture);
  draw.SelectTarget(backdrop);
  draw.DrawImage(0, 0, s.MenuCapture, false);
  draw.Blur(backdrop, 32, 1500);
  const int hideCapture = draw.MakeOffscreen(800, 600, true);
  ReadSpeed(engine);
  draw.SelectTarget(kBackBuffer);
  for (int a = 1; a <= 250; a += 8) {
    draw.SetBlend(1, a);
    DrawMenuFrame(engine, backdrop);
    engine.backend.PumpMessages();
    draw.Present();
  }
  draw.SetBlend(1, 255);
  DrawMenuFrame(engine, backdrop);

  Leave leave = Leave::kStay;
  bool quitting = false;
  // The menu's rectangles, the close one (its way back) first.
  const ShownHotSpots spots(engine,
                            {{230, 0, 800, 600}, {23, 140, 93, 161}, {23, 96, 93, 126}, {23, 175, 144, 196},
                             {23, 209, 155, 240}, {122, 257, 147, 297}, {190, 257, 215, 297}, {23, 415, 85, 442},
                             {23, 455, 70, 485}, {23, 335, 48, 375}, {55, 335, 80, 375}, {87, 335, 112, 375},
                             {119, 335, 144, 375}, {151, 335, 176, 375}, {183, 335, 208, 375}},
                            0);
  while (leave == Leave::kStay) {
    PresentFrame(engine);
    engine.backend.PumpMessages();
    // Only a click changes the settings or draws a screen over the menu; a
    // frame without one would draw the same pixels again.
    const bool clicked = (engine.backend.input().buttons & 1) != 0;
    if (clicked) {
      // The rectangles in their order; the first that holds the pointer acts.
      if (PointerInRect(engine, 230, 0, 800, 600)) {
        leave = Leave::kWithFade;
      } else if (PointerInRect(engine, 23, 140, 93, 161)) {
        SaveScreen(engine);
        leave = Leave::kWithFade;
      } else if (PointerInRect(engine, 23, 96, 93, 126)) {
        LoadScreen(engine);
        if (s.PendingLoadSlot != 0) FadeScreenToBlack(engine);
        leave = Leave::kWithFade;
      } else if (PointerInRect(engine, 23, 175, 144, 196)) {
        BacklogViewer(engine);
      } else if (PointerInRect(engine, 23, 209, 155, 240)) {
        HideTextInMenu(engine, hideCapture);
      } else if (PointerInRect(engine, 122, 257, 147, 297)) {
        s.SkipLineWait = 0;
      } else if (PointerInRect(engine, 190, 257, 215, 297)) {
        s.SkipLineWait = 1;
      } else if (PointerInRect(engine, 23, 415, 85, 442)) {
        if (ConfirmDialog(engine, texts::kBackToTitle) == 1) {
          leave = Leave::kWithoutFade;
          if (!ReturnToTitle(engine)) {
            // The first script cannot be opened: the menu ends at once.
            for (int image : {s.MenuCapture, backdrop, hideCapture}) draw.DeleteImage(image);
            return;
          }
        }
      } else if (PointerInRect(engine, 23, 455, 70, 485)) {
        quitting = ConfirmDialog(engine, texts::kQuit) == 1;
      } else {
        for (const SpeedChoice& choice : kSpeeds) {
          if (PointerInRect(engine, choice.x1, 335, choice.x2, 375)) s.TextSpeed = choice.speed;
        }
      }
    }
    // Quitting writes no settings: a change made in this visit is lost.
    if (quitting) EndProgram(engine, 0);
    if (leave == Leave::kStay && clicked) {
      draw.SetBlend(1, 255);
      DrawMenuFrame(engine, backdrop);
    }
  }

  // Closing: back to the screen as it was (not after a chosen load or a
  // return to title), the settings stored, the images released.
  if (leave == Leave::kWithFade && s.PendingLoadSlot < 1) {
    draw.SelectTarget(kBackBuffer);
    for (int a = 0; a < 180; a += 7) {
      draw.SetBlend(1, a);
      draw.DrawImage(0, 0, s.MenuCapture, false);
      PresentFrame(engine);
    }
    draw.SetBlend(1, 255);
    draw.DrawImage(0, 0, s.MenuCapture, true);
    draw.Present();
  }
  StoreSettings(engine);
  for (int image : {s.MenuCapture, backdrop, hideCapture}) draw.DeleteImage(image);
  engine.backend.PumpMessages();
}

}  // namespace tategaki
