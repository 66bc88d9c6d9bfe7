// TIFF files through libtiff's RGBA reader: the first page, any colour
// model, sample layout and compression libtiff knows.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

// The file in memory, for libtiff's client callbacks.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  toff_t position = 0;
};

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t size) {
  auto& file = *static_cast<MemoryFile*>(handle);
  if (size <= 0 || file.position >= file.bytes.size()) return 0;
  const size_t n = std::min(static_cast<size_t>(size), static_cast<size_t>(file.bytes.size() - file.position));
  std::memcpy(out, file.bytes.data() + file.position, n);
  file.position += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto& file = *static_cast<MemoryFile*>(handle);
  const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : file.bytes.size();
  const toff_t target = base + offset;  // wraps for a negative offset past the start
  if (target > file.bytes.size()) return static_cast<toff_t>(-1);
  file.position = target;
  return target;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// A damaged file is a failed load, not a message on the terminal.
void SilenceLibtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

}  // namespace

std::optional<DecodedPicture> DecodeTiff(std::span<const uint8_t> bytes) {
  const bool little = bytes.size() >= 4 && bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
  const bool big = bytes.size() >= 4 && bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
  if (!little && !big) return std::nullopt;
  SilenceLibtiff();
  MemoryFile file{bytes};
  TIFF* tiff = TIFFClientOpen("picture", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc);
  if (tiff == nullptr) return std::nullopt;
  std::unique_ptr<TIFF, void (*)(TIFF*)> closer(tiff, TIFFClose);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (!PictureSizeAllowed(width, height)) return std::nullopt;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  const bool unassociated = extraCount > 0 && extra != nullptr && extra[0] == EXTRASAMPLE_UNASSALPHA;

  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) return std::nullopt;
  DecodedPicture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.hasAlpha = extraCount > 0;
  picture.pixels.resize(raster.size());
  for (size_t i = 0; i < raster.size(); ++i) {
    const uint32_t v = raster[i];
    uint32_t r = TIFFGetR(v), g = TIFFGetG(v), b = TIFFGetB(v);
    const uint32_t a = TIFFGetA(v);
    // libtiff hands unassociated alpha back premultiplied; the picture
    // keeps straight alpha.
    if (unassociated && a != 0 && a != 255) {
      r = std::min(255u, (r * 255 + a / 2) / a);
      g = std::min(255u, (g * 255 + a / 2) / a);
      b = std::min(255u, (b * 255 + a / 2) / a);
    }
    picture.pixels[i] = MakePixel(r, g, b, picture.hasAlpha ? a : 255);
  }
  return picture;
}

}  // namespace tategaki
