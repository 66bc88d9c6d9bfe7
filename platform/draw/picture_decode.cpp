#include "platform/draw/picture_decode.h"

#include <algorithm>
#include <string_view>

namespace tategaki {

namespace {

// What a file that no decoder read seems to be, from its first bytes.
std::string WhyNotDecoded(std::span<const uint8_t> bytes) {
  auto startsWith = [&bytes](std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                      [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
  };
  const char* kind = startsWith("BM")                 ? "BMP"
                     : startsWith("\xFF\xD8")         ? "JPEG"
                     : startsWith("\x89PNG")           ? "PNG"
                     : startsWith("DDS ")             ? "DDS"
                     : startsWith("II") || startsWith("MM") ? "TIFF"
                                                      : nullptr;
  if (kind == nullptr) return "not a picture (BMP, JPEG, PNG, TGA, DDS or TIFF)";
  return std::string("a damaged ") + kind + ", or one in a form that cannot be read";
}

}  // namespace

std::optional<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes, std::string* why) {
  std::optional<DecodedPicture> picture;
  for (auto decoder : {DecodeBmp, DecodeJpeg, DecodePng, DecodeTga, DecodeDds, DecodeTiff}) {
    picture = decoder(bytes);
    if (picture) break;
  }
  if (!picture && why != nullptr) *why = WhyNotDecoded(bytes);
  if (picture && !picture->hasAlpha) {
    // The transparency key: exactly black is transparent, all else opaque.
    for (Pixel& p : picture->pixels) p = (p & 0xFFFFFF) == 0 ? 0 : (p | 0xFF000000u);
  }
  return picture;
}

}  // namespace tategaki
