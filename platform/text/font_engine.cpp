/*
 * Turns Shift-JIS text into glyph images and hands them to the compositor. Fonts live in a handle
 * pool: CreateFont settles the face, opens the font and stores it, and callers keep the number.
 * The string and printf-style calls end in Draw, which walks the characters and moves a pen to the
 * right. The default font is made lazily: its setters just mark it dirty, and DefaultFontHandle
 * replaces it at the next use.
 */
#include "platform/text/font_engine.h"

#include <algorithm>
#include <cstdio>

#include "platform/files/cp932.h"
#include "platform/files/sjis.h"

namespace tategaki {

FontEngine::FontEngine(KitLog& log, Compositor& draw) : log_(log), draw_(draw) {}

FontEngine::~FontEngine() = default;

void FontEngine::SetDefaultFace(std::string_view faceSjis) {
  defaultFace_ = faceSjis.empty() ? std::string(kDefaultFaceSjis) : std::string(faceSjis);
  defaultDirty_ = true;
}

void FontEngine::SetDefaultSize(int size) {
  defaultSize_ = size < 0 ? 16 : size;
  defaultDirty_ = true;
}

void FontEngine::SetDefaultType(int type) {
  defaultType_ = type < 0 ? 0 : type;
  defaultDirty_ = true;
}

const FaceChoice* FontEngine::Face(std::string_view faceSjis) {
  const std::string name = Cp932ToUtf8(faceSjis);
  auto found = faces_.find(name);
  if (found == faces_.end()) {
    // A face that was not found is stored too, as nullopt, so the search and its log line happen
    // once per name.
    found = faces_.emplace(name, ResolveFace(name)).first;
    // The kit's log says which face stands in for the one asked for.
    const auto& choice = found->second;
    if (!choice) {
      log_.Line("フォント「" + name + "」も代わりの日本語フォントも見つかりません");
    } else if (choice->asked) {
      log_.Line("フォント「" + name + "」: " + choice->file);
    } else {
      log_.Line("フォント「" + name + "」の代わりに " + choice->family + " (" + choice->file + ") を使います");
    }
  }
  // The pointer goes into a map entry; std::map leaves entries in place as others are added, so it
  // stays valid.
  return found->second ? &*found->second : nullptr;
}

int FontEngine::CreateFont(std::string_view faceSjis, int size, int thickness, int type,
                           int edgeSize, bool italic) {
  FontSpec spec;
  spec.size = size < 0 ? 16 : size;
  spec.thickness = thickness < 0 ? 6 : thickness;
  spec.type = type < 0 ? 0 : type;
  spec.edgeSize = edgeSize < 0 ? 1 : edgeSize;
  if (spec.edgeSize > 1) spec.type |= 1;  // an edge size above 1 turns the edge on
  spec.italic = italic;
  // The flag is fixed in the spec when the font is made, and Draw reads it back from there, so a
  // later SetPremultipliedCache changes new fonts alone.
  spec.premultiplied = premultiplied_;
  // The default font arrives here with a non-empty name, since SetDefaultFace swaps an empty one
  // for the built-in name, so its failure logs the named message.
  const std::string_view failure = faceSjis.empty() ? kLogFontFailed : kLogNamedFontFailed;
  const FaceChoice* face = Face(faceSjis.empty() ? kDefaultFaceSjis : faceSjis);
  std::unique_ptr<Font> font = face ? Font::Open(library_, *face, spec) : nullptr;
  const int handle = font ? fonts_.Add(std::move(font)) : -1;
  if (handle < 0) log_.Line(failure);
  return handle;
}

int FontEngine::DeleteFont(int handle) {
  if (handle == defaultFont_) defaultFont_ = -1, defaultDirty_ = true;
  return fonts_.Remove(handle) ? 0 : -1;
}

int FontEngine::DefaultFontHandle() {
  if (defaultDirty_ || fonts_.Get(defaultFont_) == nullptr) {
    if (defaultFont_ > 0) fonts_.Remove(defaultFont_);
    defaultFont_ = CreateFont(defaultFace_, defaultSize_, 6, defaultType_, 1);
    defaultDirty_ = false;
  }
  return defaultFont_;
}

int FontEngine::DrawString(int x, int y, std::string_view text, uint32_t colour, int font,
                           uint32_t edgeColour) {
  Font* f = fonts_.Get(font);
  if (f == nullptr) {
    log_.Line(kLogBadFontHandle);
    return -1;
  }
  return Draw(x, y, text, colour, *f, edgeColour);
}

int FontEngine::DrawStringDefault(int x, int y, std::string_view text, uint32_t colour,
                                  uint32_t edgeColour) {
  return DrawString(x, y, text, colour, DefaultFontHandle(), edgeColour);
}

namespace {

// Formats into a buffer of the kit's 2048 bytes; longer output is cut.
std::string_view Format(char (&buffer)[kFormatBufferSize], const char* format, va_list args) {
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) return {};
  // vsnprintf returns the length the whole text needs, not what it wrote: 3000 becomes 2047, the
  // last byte being the terminator. A cut through a two-byte character leaves a lone lead byte,
  // which ForEachCharacter drops.
  return std::string_view(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

}  // namespace

int FontEngine::DrawFormat(int x, int y, uint32_t colour, int font, const char* format, ...) {
  char buffer[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  const std::string_view text = Format(buffer, format, args);
  va_end(args);
  return DrawString(x, y, text, colour, font);
}

int FontEngine::DrawFormatDefault(int x, int y, uint32_t colour, const char* format, ...) {
  char buffer[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  const std::string_view text = Format(buffer, format, args);
  va_end(args);
  return DrawStringDefault(x, y, text, colour);
}

namespace {

// Walks a Shift-JIS string one character at a time: single bytes, and lead
// bytes with their trail byte. A lead byte at the end is dropped.
template <typename Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (IsSjisLeadByte(b)) {
      if (i + 1 >= text.size()) return;
      // Bytes 82 A0 become 0x82A0. The cast of the trail matters where char is signed: A0 would
      // otherwise be negative and its sign bits would overwrite the lead.
      visit(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[++i])));
    } else {
      visit(b);
    }
  }
}

}  // namespace

int FontEngine::StringWidth(std::string_view text, int font) {
  Font* f = fonts_.Get(font);
  if (f == nullptr) return -1;
  int width = 0;
  ForEachCharacter(text, [&](uint16_t code) {
    Font::GlyphResult result;
    const GlyphImage* glyph = f->Glyph(code, result);
    // Adds up the same advances by which Draw moves its pen, so characters with no glyph count as
    // nothing here too.
    if (result == Font::GlyphResult::kOk) width += glyph->advance;
  });
  return width;
}

int FontEngine::Draw(int x, int y, std::string_view text, uint32_t colour, Font& font,
                     uint32_t edgeColour) {
  const bool premultiplied = font.Spec().premultiplied;
  int pen = x;
  ForEachCharacter(text, [&](uint16_t code) {
    Font::GlyphResult result;
    const GlyphImage* glyph = font.Glyph(code, result);
    // A failed glyph costs its log line and takes no room; the return leaves the lambda, so the
    // rest of the string is still drawn.
    if (result == Font::GlyphResult::kFailed) {
      log_.Line(kLogGlyphFailed);
      return;
    }
    if (result != Font::GlyphResult::kOk) return;  // nothing to draw, no room taken
    const size_t count = glyph->coverage.size();
    if (count != 0) {
      PaintGlyph(*glyph, colour, edgeColour, premultiplied);
      // With the pen at 100, a left of 2 and an advance of 16, the image goes to x 102 and the pen
      // on to 116.
      draw_.DrawPixels(pen + glyph->left, y + glyph->top, glyph->width, glyph->height,
                       glyph->pixels.data(), premultiplied);
    }
    pen += glyph->advance;
  });
  return 0;
}

size_t FontEngine::GlyphCacheBytes() const {
  size_t bytes = 0;
  fonts_.ForEach([&bytes](const Font& font) { bytes += font.CachedBytes(); });
  return bytes;
}

size_t FontEngine::OfferedGlyphBytes() const {
  size_t bytes = 0;
  fonts_.ForEach([&bytes](const Font& font) { bytes += font.Offers()->Bytes(); });
  return bytes;
}

std::vector<std::string> FontEngine::FontFiles() const {
  std::vector<std::string> files;
  fonts_.ForEach([&files](const Font& font) {
    // Fonts of several sizes can share one file, so each path is listed once.
    if (std::find(files.begin(), files.end(), font.Face().file) == files.end()) files.push_back(font.Face().file);
  });
  return files;
}

}  // namespace tategaki
