// The kit's text: fonts by handle, the default font, and drawing Shift-JIS
// strings through the compositor under its blend state.
#pragma once

#include <cstdarg>
#include <map>
#include <string>
#include <string_view>

#include "platform/draw/compositor.h"
#include "platform/text/font.h"
#include "platform/files/handle_pool.h"
#include "platform/files/kit_log.h"

namespace tategaki {

inline constexpr std::string_view kLogBadFontHandle = "フォントハンドル値が異常です";
inline constexpr std::string_view kLogGlyphFailed = "GetGlyphOutline 関数が失敗しました";
inline constexpr std::string_view kLogNamedFontFailed = "指定のフォントの作成に失敗しました";
inline constexpr std::string_view kLogFontFailed = "フォントの作成に失敗しました";
// The face the engine asks for, in Shift-JIS ("ＭＳ ゴシック").
inline constexpr std::string_view kDefaultFaceSjis = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
inline constexpr size_t kFormatBufferSize = 2048;
inline constexpr int kMaxFonts = 1 << kHandleSlotBits;

class FontEngine {
 public:
  FontEngine(KitLog& log, Compositor& draw);
  ~FontEngine();

  void SetPremultipliedCache(bool on) { premultiplied_ = on; }
  // Settings of the default font; it is made again before its next use.
  void SetDefaultFace(std::string_view faceSjis);
  void SetDefaultSize(int size);
  void SetDefaultType(int type);

  // A font handle, or -1. An empty face means the default face; -1 for
  // size, thickness or edge size takes 16, 6 and 1, for type 0.
  int CreateFont(std::string_view faceSjis, int size, int thickness, int type, int edgeSize = -1,
                 bool italic = false);
  int DeleteFont(int handle);

  // Draws `text` with its top-left corner at (x, y). -1 for an invalid
  // font handle (logged); 0 otherwise, an empty string included.
  int DrawString(int x, int y, std::string_view text, uint32_t colour, int font, uint32_t edgeColour = 0);
  int DrawStringDefault(int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour = 0);
  // printf-style into a 2048-byte buffer (longer output is cut), then drawn.
  int DrawFormat(int x, int y, uint32_t colour, int font, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  int DrawFormatDefault(int x, int y, uint32_t colour, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  // For tests and benchmarks.
  Font* GetFont(int handle) const { return fonts_.Get(handle); }
  int DefaultFontHandle();
  // The width a string takes, in pixels.
  int StringWidth(std::string_view text, int font);

  // The glyphs the fonts keep, and those offered to them by the work ahead.
  size_t GlyphCacheBytes() const;
  size_t OfferedGlyphBytes() const;
  // The font files the fonts read: mapped by the rasteriser, not copied.
  std::vector<std::string> FontFiles() const;

 private:
  // The face for a Shift-JIS name, resolved once per name and logged.
  const FaceChoice* Face(std::string_view faceSjis);
  int Draw(int x, int y, std::string_view text, uint32_t colour, Font& font, uint32_t edgeColour);

  KitLog& log_;
  Compositor& draw_;
  FontLibrary library_;
  HandlePool<Font> fonts_{HandleKind::kFont, kMaxFonts};
  std::map<std::string, std::optional<FaceChoice>> faces_;  // by UTF-8 name
  bool premultiplied_ = false;
  std::string defaultFace_ = std::string(kDefaultFaceSjis);
  int defaultSize_ = 16;
  int defaultType_ = 0;
  int defaultFont_ = -1;
  bool defaultDirty_ = true;
};

}  // namespace tategaki
