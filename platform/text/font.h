// One font of the kit: a face at a size, thickness and type, rasterised by
// FreeType with hinting off, reduced from 4x or 8x for the anti-aliased
// types, with its edge, and cached glyph by glyph.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/text/font_face.h"

namespace tategaki {

struct FontSpec {
  int size = 16;
  int thickness = 6;   // weight in hundreds
  int type = 0;        // 0, 1, 2, 3, 18, 19, 34, 35
  int edgeSize = 1;
  bool italic = false;
  bool premultiplied = false;
  bool operator==(const FontSpec&) const = default;
};

// Which types exist, their scale (1, 4 or 8) and flags.
bool IsFontType(int type);
int FontScale(int type);
inline bool FontHasEdge(int type) { return (type & 1) != 0; }

// A rasterised character. Offsets are from the pen (x) and from the top of
// the line (y); coverages are 0...255.
struct GlyphImage {
  int left = 0, top = 0, width = 0, height = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;  // the glyph
  std::vector<uint8_t> edge;      // its edge; empty for fonts without one
  bool exists = true;             // false: the code maps to no character
  int originX = 0, originY = 0;   // the rasteriser's glyph origin, at the font's scale
  // The glyph in its last colours, ready to blend: text drawn in one
  // colour (the engine's case) costs no per-pixel work after the first time.
  mutable std::vector<uint32_t> pixels;
  mutable uint64_t pixelsKey = ~uint64_t{0};
};

// What a glyph holds: coverage, edge and, once drawn, four bytes of ready
// pixels each.
inline size_t GlyphBytes(const GlyphImage& glyph) {
  return glyph.coverage.size() * 5 + glyph.edge.size() + sizeof(GlyphImage);
}

// Fills the glyph's ready pixels for text in `colour` over an edge in
// `edgeColour` (0xRRGGBB), unless they are in those colours already.
void PaintGlyph(const GlyphImage& glyph, uint32_t colour, uint32_t edgeColour, bool premultiplied);

// Glyphs rasterised ahead on another thread by a font of the same face and
// spec, which rasterises exactly as this one does. A font takes one the
// first time its code is asked for, instead of rasterising it itself.
class GlyphOffers {
 public:
  // At most kMaxOffered wait; past that the offer least recently wanted
  // goes, so that offers for text a reader jumped past give way.
  static constexpr size_t kMaxOffered = 512;
  void Offer(uint16_t code, std::unique_ptr<GlyphImage> glyph);
  std::unique_ptr<GlyphImage> Take(uint16_t code);
  // True when `code` is offered; the question counts as wanting it (the
  // look-ahead asks it of every character it plans for).
  bool Has(uint16_t code);
  void Clear();
  // What the glyphs offered hold, counted as a font's cache counts them.
  size_t Bytes();

 private:
  struct Offered {
    std::unique_ptr<GlyphImage> glyph;
    std::list<uint16_t>::iterator place;
  };
  std::mutex mutex_;
  std::unordered_map<uint16_t, Offered> glyphs_;
  std::list<uint16_t> wanted_;  // most recently wanted first
};

class FontLibrary;

class Font {
 public:
  // nullptr when the face cannot be opened at this size.
  static std::unique_ptr<Font> Open(FontLibrary& library, const FaceChoice& face,
                                    const FontSpec& spec);
  ~Font();

  enum class GlyphResult { kOk, kNoCharacter, kFailed };
  // The glyph of a Shift-JIS character: a single byte, or lead << 8 | trail.
  // kNoCharacter for codes that map to nothing (or that the face lacks):
  // they draw nothing and take no room. kFailed when the rasteriser failed.
  const GlyphImage* Glyph(uint16_t code, GlyphResult& result);

  const FontSpec& Spec() const { return spec_; }
  const FaceChoice& Face() const { return face_; }
  // Where glyphs rasterised ahead are left for this font; the box outlives
  // the font while a worker holds it.
  const std::shared_ptr<GlyphOffers>& Offers() const { return offers_; }
  // The glyph of `code` made afresh, not cached: for a font that works
  // ahead for another of the same face and spec. Failure sets `result`.
  std::unique_ptr<GlyphImage> Rasterise(uint16_t code, GlyphResult& result);
  // True when the glyph of `code` is cached or offered already.
  bool HasGlyph(uint16_t code);
  int Scale() const { return scale_; }
  int Ascent() const { return ascent_; }  // at the rasterising scale
  size_t CachedBytes() const { return cachedBytes_; }
  void ClearCache();

 private:
  struct Impl;
  Font(std::unique_ptr<Impl> impl, const FaceChoice& face, const FontSpec& spec);

  std::unique_ptr<Impl> impl_;
  FaceChoice face_;
  FontSpec spec_;
  std::shared_ptr<GlyphOffers> offers_ = std::make_shared<GlyphOffers>();
  int scale_ = 1;
  int ascent_ = 0;
  // Lead byte (0 for single bytes) then trail byte: cached glyphs.
  using Page = std::array<std::unique_ptr<GlyphImage>, 256>;
  std::array<std::unique_ptr<Page>, 256> cache_;
  size_t cachedBytes_ = 0;
};

// The FreeType library, shared by every font of the kit.
class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
  void* Handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

}  // namespace tategaki
