#include "engine/startup.h"

#include <cerrno>
#include <cstdlib>

#include "engine/interface_pictures.h"
#include "engine/script_buffer.h"
#include "engine/settings_file.h"
#include "engine/texts.h"
#include "platform/backend/startup_marks.h"

namespace tategaki {
namespace {

// Reads "config.txt", or creates it with the lines 1 and 0.
void ReadOrCreateConfig(Engine& engine) {
  EngineState& s = engine.s();
  std::optional<Settings> settings = ReadSettingsFile(engine.kit.files);
  if (!settings) {
    settings = Settings{};
    WriteSettingsFile(engine.kit.files, *settings);
  }
  s.TextSpeed = settings->textSpeed;
  s.SkipLineWait = settings->skipLineWait;
}

}  // namespace

int32_t DecimalValue(const char* text) {
  errno = 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void Startup(Engine& engine) {
  EngineState& s = engine.s();
  Kit& kit = engine.kit;
  Compositor& draw = kit.draw;
  // Steps 1-11: the window (800x600, windowed, vsync, running while
  // inactive, the cursor shown, the close box only asking) is the back
  // end's; here only the caption is left to set.
  SetCaptionFromSjis(engine.backend, texts::kCaption);
  // Step 9: glyph caches of the fonts made from now on are premultiplied.
  kit.text.SetPremultipliedCache(true);
  kit.sound.SetPump(&engine.backend);
  engine.backend.StartAudio(kit.sound, kit.log);
  MarkStartup("audio output");
  // Step 12.
  kit.text.SetDefaultFace(kDefaultFaceSjis);
  // Step 13.
  s.TextBackOn = 0, s.FrameOn = 1, s.StageDimmed = 1, s.SkipLineWait = 0;
  // Step 14: the five fonts.
  s.MainTextFont = kit.text.CreateFont("", 27, 5, 35, 1);
  s.SmallKanaFont = kit.text.CreateFont("", 25, 5, 35, 1);
  s.AnnotationFont = kit.text.CreateFont("", 14, 6, 35, 1);
  s.SlotLabelFont = kit.text.CreateFont("", 14, 8, 34, 1);
  s.SlotTextFont = kit.text.CreateFont("", 17, 6, 34, 1);
  MarkStartup("fonts");
  // Step 15.
  s.TextLayer = draw.MakeOffscreen(800, 600, true);
  s.GlyphScratch = draw.MakeOffscreen(100, 100, true);
  s.CharBoxScratch = draw.MakeOffscreen(100, 100, true);
  s.AnnotationLayer = draw.MakeOffscreen(50, 50, true);
  s.EffectScreenA = draw.MakeOffscreen(800, 600, true);
  s.EffectScreenB = draw.MakeOffscreen(800, 600, true);
  // Step 16.
  s.HistoryBackImage = draw.LoadPicture(pictures::kHistoryBack);
  s.StageScreen = draw.MakeOffscreen(800, 600, true);
  s.PictureScreen = draw.MakeOffscreen(800, 600, true);
  s.FadeMaskImage = draw.LoadPicture(pictures::kFadeMask);
  s.FillBlackImage = draw.LoadPicture(pictures::kFillBlack);
  s.MenuSpeedImage = draw.LoadPicture(pictures::kMenuSpeed);
  s.FrameScreen = draw.MakeOffscreen(800, 600, true);
  // Step 17: the frame picture into FrameScreen, then released.
  const int frame = draw.LoadPicture(pictures::kFrame);
  draw.SelectTarget(s.FrameScreen);
  draw.DrawImage(0, 0, frame, true);
  draw.DeleteImage(frame);
  draw.SelectTarget(kBackBuffer);
  // Step 18.
  s.MenuStripImage = draw.LoadPicture(pictures::kMenuStrip);
  s.TextBackMiddleImage = draw.LoadPicture(pictures::kTextBack);
  s.TextBackTopImage = draw.LoadPicture(pictures::kTextBackTop);
  s.TextBackBottomImage = draw.LoadPicture(pictures::kTextBackBottom);
  s.TextBackBottom2Image = draw.LoadPicture(pictures::kTextBackBottom2);
  // Step 19.
  s.TextWindowAlpha = 128, s.RestartFlag = 0, s.SpeedCounter = 0, s.TextSpeed = 1;
  // Step 20: the glyph pictures of vertical text.
  s.KakkoImage1 = draw.LoadPicture(pictures::kKakko1);
  s.KakkoImage2 = draw.LoadPicture(pictures::kKakko2);
  s.KakkoImage3 = draw.LoadPicture(pictures::kKakko3);
  s.KakkoImage4 = draw.LoadPicture(pictures::kKakko4);
  s.KakkoImage5 = draw.LoadPicture(pictures::kKakko5);
  s.KakkoImage6 = draw.LoadPicture(pictures::kKakko6);
  s.ChoOnImage = draw.LoadPicture(pictures::kChoOn);
  s.ChoNyoImage = draw.LoadPicture(pictures::kChoNyo);
  s.DashImage = draw.LoadPicture(pictures::kDash);
  s.Dash2Image = draw.LoadPicture(pictures::kDash2);
  s.ReaderImage = draw.LoadPicture(pictures::kReader);
  MarkStartup("layers and interface pictures");
  // Steps 21-22.
  ReadOrCreateConfig(engine);
  ClearHistory(engine);
  // Step 23: the script, with its two status lines (never presented).
  const bool loaded = LoadScriptFile(engine, "./data/000_0001.txt");
  MarkStartup("first script");
  draw.SelectTarget(kBackBuffer);
  kit.text.DrawFormatDefault(0, 20, MakeColour(255, 255, 255), texts::kFileSizeFormat,
                             static_cast<int>(s.ScriptLength));
  if (loaded) kit.text.DrawFormatDefault(0, 30, MakeColour(255, 255, 255), "%s", texts::kFileOpenSucceeded);
  // Step 24.
  draw.SelectTarget(kBackBuffer);
  draw.ClearTarget();
  s.ScriptCursor = 1;
}

}  // namespace tategaki
