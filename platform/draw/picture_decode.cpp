#include "platform/draw/picture_decode.h"

namespace tategaki {

std::optional<DecodedPicture> DecodePicture(std::span<const uint8_t> bytes) {
  std::optional<DecodedPicture> picture;
  for (auto decoder : {DecodeBmp, DecodeJpeg, DecodePng, DecodeTga}) {
    picture = decoder(bytes);
    if (picture) break;
  }
  if (picture && !picture->hasAlpha) {
    // The transparency key: exactly black is transparent, all else opaque.
    for (Pixel& p : picture->pixels) p = (p & 0xFFFFFF) == 0 ? 0 : (p | 0xFF000000u);
  }
  return picture;
}

}  // namespace tategaki
