// The engine's named state: every global of the system, with its start
// value, in one place. A fresh EngineState is a full reset, so a test can
// run the engine many times in one process.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tategaki {

inline constexpr int kScriptCells = 100001;  // indices 0 ... 100000; scripts start at 1
// One script cell: a character's one or two bytes, zero-terminated.
using ScriptCell = std::array<uint8_t, 3>;
inline constexpr int kHistoryEntries = 29999;  // indices 0 ... 29998
inline constexpr int kNameSize = 32;

// A 32-byte Shift-JIS string of the engine, always zero-terminated.
struct Name {
  std::array<char, kNameSize> bytes{};
  Name() = default;
  Name(std::string_view text) { Set(text); }  // NOLINT: names are set from literals
  void Set(std::string_view text) {
    bytes.fill(0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size() - 1));
  }
  std::string_view View() const { return std::string_view(bytes.data(), strnlen(bytes.data(), bytes.size())); }
};

struct EngineState {
  // The script (Part of the core: the cell buffer).
  std::array<ScriptCell, kScriptCells> ScriptBuffer{};
  int32_t ScriptCursor = 1;
  int32_t CellCount = 1;
  uint32_t ScriptLength = 0;
  Name ScriptPath{"data/000_0001.txt"};

  // Settings and display flags.
  int32_t TextSpeed = 1;
  int32_t SkipLineWait = 0;
  int32_t TextBackOn = 0;
  int32_t FrameOn = 1;
  int32_t StageDimmed = 1;
  int32_t TextWindowAlpha = 128;

  // Hand-back flags and the pen.
  int32_t RestartFlag = 0;
  int32_t PendingLoadSlot = 0;
  int32_t SpeedCounter = 0;
  int32_t AnnotationPending = 0;
  int32_t PenX = 740;
  int32_t PenY = 30;
  int32_t MouseX = 0;
  int32_t MouseY = 0;

  // The page record.
  std::array<int32_t, kHistoryEntries> HistoryIndex{};
  int32_t HistoryCount = 1;
  int32_t LastPageStart = 1;
  int32_t BacklogCursor = 0;  // the backlog's rendering position

  // Names kept for saves.
  Name CurrentPictureName{" "};
  Name PageStartPictureName{" "};
  Name CurrentBgmName{" "};
  Name ReservedText1{" "}, ReservedText2{" "}, ReservedText3{" "};

  // The screen as it was when the system menu opened; the save screen
  // writes the slot thumbnail from it.
  int32_t MenuCapture = -1;

  // Sound channels.
  int32_t BgmHandle = -1;
  int32_t SoundEffectHandle = -1;

  // Fonts.
  int32_t MainTextFont = -1, SmallKanaFont = -1, AnnotationFont = -1, SlotLabelFont = -1,
          SlotTextFont = -1;
  // Off-screen images.
  int32_t StageScreen = -1, PictureScreen = -1, TextLayer = -1, FrameScreen = -1,
          EffectScreenA = -1, EffectScreenB = -1, GlyphScratch = -1, CharBoxScratch = -1,
          AnnotationLayer = -1;
  // Interface pictures.
  int32_t HistoryBackImage = -1, FadeMaskImage = -1, FillBlackImage = -1, MenuSpeedImage = -1,
          MenuStripImage = -1, TextBackMiddleImage = -1, TextBackTopImage = -1,
          TextBackBottomImage = -1, TextBackBottom2Image = -1, KakkoImage1 = -1, KakkoImage2 = -1,
          KakkoImage3 = -1, KakkoImage4 = -1, KakkoImage5 = -1, KakkoImage6 = -1, ChoOnImage = -1,
          ChoNyoImage = -1, DashImage = -1, Dash2Image = -1, ReaderImage = -1;
};

}  // namespace tategaki
