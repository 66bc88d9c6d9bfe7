#include "platform/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/draw/pixel.h"
#include "platform/files/cp932.h"
#include "platform/text/font_file.h"
#include "platform/text/font_raster.h"

namespace tategaki {
namespace {

// Glyph caches beyond this are emptied and refilled as characters come.
constexpr size_t kMaxCachedBytes = 16u << 20;

}  // namespace

bool IsFontType(int type) {
  switch (type) {
    case 0: case 1: case 2: case 3: case 18: case 19: case 34: case 35:
      return true;
    default:
      return false;
  }
}

int FontScale(int type) { return type >= 34 ? 8 : type >= 18 ? 4 : 1; }

FontLibrary::FontLibrary() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) == 0) handle_ = library;
}

FontLibrary::~FontLibrary() {
  if (handle_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(handle_));
}

struct Font::Impl {
  std::shared_ptr<const FontFile> file;  // outlives the face, which reads it
  FT_Face face = nullptr;
  FT_Pos boldStrength = 0;  // 26.6, added to the width of every glyph
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

Font::Font(std::unique_ptr<Impl> impl, const FaceChoice& face, const FontSpec& spec)
    : impl_(std::move(impl)), face_(face), spec_(spec), scale_(FontScale(spec.type)) {}

void PaintGlyph(const GlyphImage& glyph, uint32_t colour, uint32_t edgeColour, bool premultiplied) {
  const size_t count = glyph.coverage.size();
  const uint64_t key = uint64_t{colour & 0xFFFFFF} << 24 | (edgeColour & 0xFFFFFF);
  if (glyph.pixelsKey == key && glyph.pixels.size() == count) return;
  const uint32_t textRgb[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
  const uint32_t edgeRgb[3] = {(edgeColour >> 16) & 0xFF, (edgeColour >> 8) & 0xFF, edgeColour & 0xFF};
  // The glyph in the text colour over its edge in the edge colour, as
  // premultiplied colour and alpha; straight colour for a font without the
  // premultiplied cache.
  glyph.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t g = glyph.coverage[i];
    const uint32_t e = glyph.edge.empty() ? 0 : glyph.edge[i];
    const uint32_t under = Mul255(e, 255 - g);
    const uint32_t alpha = g + under;
    uint32_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t p = Mul255(textRgb[c], g) + Mul255(edgeRgb[c], under);
      rgb[c] = premultiplied || alpha == 0 ? std::min(p, alpha) : std::min(255u, (p * 255 + alpha / 2) / alpha);
    }
    glyph.pixels[i] = MakePixel(rgb[0], rgb[1], rgb[2], std::min(alpha, 255u));
  }
  glyph.pixelsKey = key;
}

void GlyphOffers::Offer(uint16_t code, std::unique_ptr<GlyphImage> glyph) {
  std::lock_guard lock(mutex_);
  if (glyphs_.contains(code)) return;
  if (glyphs_.size() >= kMaxOffered) {
    glyphs_.erase(wanted_.back());
    wanted_.pop_back();
  }
  wanted_.push_front(code);
  glyphs_.emplace(code, Offered{std::move(glyph), wanted_.begin()});
}

std::unique_ptr<GlyphImage> GlyphOffers::Take(uint16_t code) {
  std::lock_guard lock(mutex_);
  const auto found = glyphs_.find(code);
  if (found == glyphs_.end()) return nullptr;
  auto glyph = std::move(found->second.glyph);
  wanted_.erase(found->second.place);
  glyphs_.erase(found);
  return glyph;
}

bool GlyphOffers::Has(uint16_t code) {
  std::lock_guard lock(mutex_);
  const auto found = glyphs_.find(code);
  if (found == glyphs_.end()) return false;
  wanted_.splice(wanted_.begin(), wanted_, found->second.place);
  return true;
}

size_t GlyphOffers::Bytes() {
  std::lock_guard lock(mutex_);
  size_t bytes = 0;
  for (const auto& [code, offered] : glyphs_) bytes += GlyphBytes(*offered.glyph);
  return bytes;
}

void GlyphOffers::Clear() {
  std::lock_guard lock(mutex_);
  glyphs_.clear();
  wanted_.clear();
}

Font::~Font() = default;

std::unique_ptr<Font> Font::Open(FontLibrary& library, const FaceChoice& face, const FontSpec& spec) {
  if (library.Handle() == nullptr || !IsFontType(spec.type) || spec.size <= 0) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->file = FontFile::Open(face.file);
  if (impl->file == nullptr ||
      FT_New_Memory_Face(static_cast<FT_Library>(library.Handle()), impl->file->data(),
                         static_cast<FT_Long>(impl->file->size()), face.index, &impl->face) != 0) {
    return nullptr;
  }
  FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
  std::unique_ptr<Font> font(new Font(std::move(impl), face, spec));
  FT_Face ft = font->impl_->face;

  // The cell of a Windows font: its height is asked for, and the em is what
  // is left after the internal leading. A font whose leading is at least a
  // pixel is made again, taller, so that the em is size x scale; the ascent
  // is the cell's, in whole pixels.
  const double unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
  double ascentUnits = ft->ascender, cellUnits = ft->ascender - ft->descender;
  if (const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    ascentUnits = os2->usWinAscent;
    cellUnits = os2->usWinAscent + os2->usWinDescent;
  }
  if (cellUnits <= 0) cellUnits = unitsPerEm;
  const int wanted = spec.size * font->scale_;
  const int leading = wanted - static_cast<int>(std::lround(wanted * unitsPerEm / cellUnits));
  const int cellHeight = leading >= 1 ? static_cast<int>(wanted / (1.0 - static_cast<double>(leading) / wanted))
                                      : wanted;
  const double pixelsPerEm = cellHeight * unitsPerEm / cellUnits;
  font->ascent_ = static_cast<int>(std::lround(ascentUnits * cellHeight / cellUnits));
  if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(std::lround(pixelsPerEm * 64)), 72, 72) != 0) {
    return nullptr;
  }
  // A weight of 600 or more on a face without a bold style is simulated as
  // Windows does: one pixel wider, and one pixel further to advance, at the
  // size the glyph is rasterised at (8x for the anti-aliased types, where
  // the reduction rounds most of it away).
  if (spec.thickness >= 6 && !(ft->style_flags & FT_STYLE_FLAG_BOLD)) font->impl_->boldStrength = 64;
  return font;
}

void Font::ClearCache() {
  for (auto& page : cache_) page.reset();
  cachedBytes_ = 0;
}

const GlyphImage* Font::Glyph(uint16_t code, GlyphResult& result) {
  auto& page = cache_[code >> 8];
  if (!page) page = std::make_unique<Page>();
  auto& slot = (*page)[code & 0xFF];
  if (!slot) {
    auto glyph = offers_->Take(code);
    if (glyph) {
      result = GlyphResult::kOk;
    } else {
      glyph = Rasterise(code, result);
    }
    if (result == GlyphResult::kFailed) return nullptr;  // tried again next time
    const size_t bytes = GlyphBytes(*glyph);
    if (cachedBytes_ + bytes > kMaxCachedBytes) {
      ClearCache();
      return Glyph(code, result);
    }
    cachedBytes_ += bytes;
    slot = std::move(glyph);
  }
  result = slot->exists ? GlyphResult::kOk : GlyphResult::kNoCharacter;
  return slot.get();
}

bool Font::HasGlyph(uint16_t code) {
  const auto& page = cache_[code >> 8];
  return (page && (*page)[code & 0xFF]) || offers_->Has(code);
}

std::unique_ptr<GlyphImage> Font::Rasterise(uint16_t code, GlyphResult& result) {
  auto glyph = std::make_unique<GlyphImage>();
  result = GlyphResult::kOk;
  const char32_t unicode = code > 0xFF ? Cp932ToUnicode(static_cast<uint8_t>(code >> 8), code & 0xFF)
                                       : Cp932ToUnicode(static_cast<uint8_t>(code));
  FT_Face face = impl_->face;
  const FT_UInt index = unicode != 0 ? FT_Get_Char_Index(face, unicode) : 0;
  if (index == 0) {
    glyph->exists = false;
    return glyph;
  }
  const bool mono = spec_.type != 2 && spec_.type != 3;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    result = GlyphResult::kFailed;
    return glyph;
  }
  FT_GlyphSlot slot = face->glyph;
  FT_Pos advance = slot->advance.x;
  if (impl_->boldStrength > 0) {
    FT_Outline_EmboldenXY(&slot->outline, impl_->boldStrength, 0);
    advance += impl_->boldStrength;
  }
  if (spec_.italic) {
    const FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
    FT_Outline_Transform(&slot->outline, &shear);
  }
  if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
    result = GlyphResult::kFailed;
    return glyph;
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  const int s = scale_;
  const int cellIncX = static_cast<int>((advance + 32) >> 6);
  glyph->advance = (cellIncX + s / 4) / s;

  // Place the big glyph in its line, then count each s x s block of it.
  // Blocks are aligned on the glyph's place: its left at (originX + s/4)/s
  // and its top at (ascent - originY)/s, integer division as the cell's
  // position is computed.
  const int originX = slot->bitmap_left + s / 4, originY = ascent_ - slot->bitmap_top;
  int left = originX / s, top = originY / s;
  int bx = originX - left * s, by = originY - top * s;
  if (bx < 0) bx += s, --left;
  if (by < 0) by += s, --top;
  glyph->originX = slot->bitmap_left;
  glyph->originY = slot->bitmap_top;
  const int bigWidth = static_cast<int>(bitmap.width), bigRows = static_cast<int>(bitmap.rows);
  const int levels = mono ? s * s : 64;  // coverage levels: 1, 16 or 64; 64 for grey
  int width = 0, height = 0;
  std::vector<uint8_t> count;
  if (mono) {
    count = CountBlocks(bitmap.buffer, bitmap.pitch, bigWidth, bigRows, s, bx, by, width, height);
  } else if (bigWidth > 0 && bigRows > 0) {
    // Grey levels as Windows gives them: 65 levels, 0 ... 64.
    width = bigWidth, height = bigRows;
    count.resize(static_cast<size_t>(width) * height);
    for (int r = 0; r < bigRows; ++r) {
      for (int c = 0; c < bigWidth; ++c) {
        count[static_cast<size_t>(r) * width + c] =
            static_cast<uint8_t>((bitmap.buffer[r * bitmap.pitch + c] * 64 + 127) / 255);
      }
    }
  }
  if (width <= 0 || height <= 0) return glyph;  // a blank character: room, no pixels

  const int edge = FontHasEdge(spec_.type) ? std::max(spec_.edgeSize, 1) : 0;
  glyph->left = left - edge;
  glyph->top = top - edge;
  glyph->width = width + 2 * edge;
  glyph->height = height + 2 * edge;
  const int W = glyph->width;
  auto toByte = [levels](int level) { return static_cast<uint8_t>((level * 255 + levels / 2) / levels); };
  glyph->coverage.assign(static_cast<size_t>(W) * glyph->height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      glyph->coverage[static_cast<size_t>(y + edge) * W + x + edge] = toByte(count[static_cast<size_t>(y) * width + x]);
    }
  }
  if (edge > 0) {
    glyph->edge = EdgeLevels(count, width, height, edge, levels);
    for (uint8_t& e : glyph->edge) e = toByte(e);
  }
  return glyph;
}

}  // namespace tategaki
