// The compositor's images: pixel storage shared between a picture or
// off-screen and the sub-images made from it.
#pragma once

#include <memory>
#include <vector>

#include "platform/draw/pixel.h"

namespace tategaki {

enum class ImageKind {
  kPicture,    // loaded from a file; keeps the file's (or the keyed) alpha
  kOffscreen,  // drawable; with alpha it starts (0,0,0,0), without it black
  kPlain,      // only the destination of a capture
  kSubImage,   // a rectangle of another image's pixels
};

struct PixelStore {
  PixelStore(int w, int h, Pixel fill)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  PixelStore(int w, int h, std::vector<Pixel> filled) : width(w), height(h), pixels(std::move(filled)) {}
  int width, height;
  std::vector<Pixel> pixels;
};

struct Image {
  ImageKind kind = ImageKind::kOffscreen;
  std::shared_ptr<PixelStore> store;
  int x = 0, y = 0;           // where this image's rectangle starts in the store
  int width = 0, height = 0;
  bool hasAlpha = true;       // false: alpha always reads as 255
  bool drawable = false;      // may be selected as a draw target

  Surface View() const {
    return {store->pixels.data() + static_cast<std::ptrdiff_t>(y) * store->width + x, width, height,
            store->width};
  }
};

}  // namespace tategaki
