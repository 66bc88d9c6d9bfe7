/*
 * Keeps a table of images addressed by integer handles and draws them onto a selected target,
 * either another image or the one screen surface. An image is a rectangle within a shared
 * PixelStore, so two handles can name the same pixels; drawing code compares stores and goes
 * through a copy where source and target might overlap. A draw fetches its target from
 * CurrentTargetSurface, freezes the current blend settings with Params, and passes rows to
 * BlendRect for clipping and blending. Target, blend mode and brightness stay in force between
 * calls. Present hands the screen surface to the Screen.
 */
#include "platform/draw/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/files/cp932.h"
#include "platform/files/file_write.h"
#include "platform/draw/filters.h"
#include "platform/draw/picture_cache.h"
#include "platform/draw/picture_decode.h"

namespace tategaki {
namespace {

// Alpha sits in the top byte, so this doubles as a mask: OR-ing it into a pixel makes the pixel
// opaque and leaves its colour alone.
constexpr Pixel kOpaqueBlack = 0xFF000000u;

// Guards the sizes of created images and saved rectangles before they are multiplied into a pixel
// count. A rectangle with swapped corners gives a negative side and fails here too.
bool ValidSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

// Screens make and release several full-screen images (about 2 MB each) and
// the blur its scratch lines every time they open. Served fresh from the
// system each time, every page of them faults in again, which costs more
// than the drawing; kept in the heap, the memory is reused as it stands.
void KeepLargeBuffersInTheHeap() {
#if defined(__GLIBC__)
  // mallopt changes the whole process, so a static initializer runs it on the first construction
  // and skips it for later compositors.
  static const bool once = [] {
    // Requests below 16 MB come from the heap instead of a mapping of their own; a 2 MB screen is
    // well under that. Setting the threshold also stops glibc from adjusting it by itself.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);  // at most 32 MB on 64-bit
    // Freed memory at the top of the heap goes back to the system only once it exceeds 256 MB.
    // With a low limit, closing a screen could release the very pages the next one needs.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // One heap for every thread: pictures decoded ahead on another thread
    // and freed by the engine's go back where the next ones are made,
    // instead of each thread's heap keeping its own high-water mark.
    mallopt(M_ARENA_MAX, 1);
    return true;
  }();
  (void)once;
#endif
}

}  // namespace

// The screen image is held as a member and not entered in images_, so it has no handle and
// DeleteImage cannot remove it. That makes it the fallback whenever no other target can be used.
Compositor::Compositor(FileReader& files, Screen& screen) : files_(files), screen_(screen) {
  KeepLargeBuffersInTheHeap();
  // The screen surface has no alpha channel: it reads as opaque, so a
  // capture of it draws back exactly as it was shown.
  screenImage_.store = std::make_shared<PixelStore>(kScreenWidth, kScreenHeight, kOpaqueBlack);
  screenImage_.width = kScreenWidth;
  screenImage_.height = kScreenHeight;
  screenImage_.hasAlpha = false;
  screenImage_.drawable = true;
}

int Compositor::AddImage(Image image) { return images_.Add(std::make_unique<Image>(std::move(image))); }

// With alpha the image starts as transparent zeros, without it as opaque black, the same values
// ClearTarget later restores. Setting drawable is what lets SelectTarget accept the handle.
// Returns -1 for a size out of range.
int Compositor::MakeOffscreen(int width, int height, bool withAlpha) {
  if (!ValidSize(width, height)) return -1;
  Image image;
  image.kind = ImageKind::kOffscreen;
  image.store = NewStore(width, height, withAlpha ? 0 : kOpaqueBlack);
  image.width = width;
  image.height = height;
  image.hasAlpha = withAlpha;
  image.drawable = true;
  return AddImage(std::move(image));
}

// Starts as all zeros. Unlike MakeOffscreen it leaves hasAlpha and drawable at the defaults of
// Image.
int Compositor::MakePlainImage(int width, int height) {
  if (!ValidSize(width, height)) return -1;
  Image image;
  image.kind = ImageKind::kPlain;
  image.store = NewStore(width, height, 0);
  image.width = width;
  image.height = height;
  return AddImage(std::move(image));
}

// Returns a new handle, or -1 when the file cannot be read, failed to decode earlier, or fails
// now. The failure list is keyed by path, so a file replaced after a failed decode is still
// refused while its entry stands.
int Compositor::LoadPicture(std::string_view path) {
  const auto bytes = files_.ReadWholeFile(path);
  if (!bytes) return -1;
  // The file is read as before (a missing one is missing again), but a
  // picture that did not decode is not decoded again.
  if (files_.Failures().Reported(DecodeFailures::Kind::kPicture, path)) return -1;
  std::string why;
  auto picture = PictureCache::Shared().Decode(*bytes, &why);
  if (!picture) {
    if (files_.Failures().Report(DecodeFailures::Kind::kPicture, path)) {
      files_.Log().Line("picture not loaded: " + Cp932ToUtf8(std::string(path)) + ": " + why);
    }
    return -1;
  }
  Image image;
  image.kind = ImageKind::kPicture;
  // The store starts empty because the size is known only from the decoded picture; its dimensions
  // and pixel buffer are then filled in together and must agree.
  image.store = std::make_shared<PixelStore>(0, 0, 0);
  image.store->width = picture->width;
  image.store->height = picture->height;
  image.store->pixels = std::move(picture->pixels);
  image.width = picture->width;
  image.height = picture->height;
  return AddImage(std::move(image));
}

// Makes a second view of the parent's pixels without copying them: drawing into either shows in
// the other, and the shared store outlives deletion of the parent. The rectangle must lie wholly
// inside the parent, otherwise the result is -1.
int Compositor::MakeSubImage(int x, int y, int width, int height, int source) {
  const Image* parent = images_.Get(source);
  // Subtracting on the right avoids overflow in x + width. A width larger than the parent makes
  // the right side negative, which any allowed x exceeds, so that case is refused as well.
  if (parent == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
      x > parent->width - width || y > parent->height - height) {
    return -1;
  }
  Image image = *parent;
  image.kind = ImageKind::kSubImage;
  // Offsets are relative to the store, not to the parent. A piece at x = 20 of a sub-image that
  // itself starts at 100 gets 120.
  image.x = parent->x + x;
  image.y = parent->y + y;
  image.width = width;
  image.height = height;
  return AddImage(std::move(image));
}

// Takes a spare buffer when one has exactly the right number of pixels, whatever its shape: one
// from a 640 x 480 image also serves 480 x 640. It is refilled in full, so nothing of the deleted
// image shows through.
std::shared_ptr<PixelStore> Compositor::NewStore(int width, int height, Pixel fill) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (auto it = spareStores_.begin(); it != spareStores_.end(); ++it) {
    if (it->size() != count) continue;
    std::vector<Pixel> pixels = std::move(*it);
    spareStores_.erase(it);
    std::fill(pixels.begin(), pixels.end(), fill);
    return std::make_shared<PixelStore>(width, height, std::move(pixels));
  }
  return std::make_shared<PixelStore>(width, height, fill);
}

int Compositor::DeleteImage(int handle) {
  // A use count of 1 means no sub-image shares the store. Taking the pixels from a shared one
  // would leave the other images pointing at an empty buffer. This has to happen before Remove,
  // which drops the image.
  if (const Image* image = images_.Get(handle); image != nullptr && image->store.use_count() == 1) {
    // Kept for the next image of the same size; a few, the newest.
    constexpr size_t kSpareStores = 3;
    spareStores_.push_back(std::move(image->store->pixels));
    if (spareStores_.size() > kSpareStores) spareStores_.erase(spareStores_.begin());
  }
  if (!images_.Remove(handle)) return -1;
  // Without this, target_ would keep a stale handle.
  if (target_ == handle) target_ = kBackBuffer;
  return 0;
}

// An unknown or undrawable handle returns -1 and leaves the old target selected. Selecting the
// display target while it is already current does not present.
int Compositor::SelectTarget(int target) {
  if (target != kBackBuffer && target != kDisplayTarget) {
    const Image* image = images_.Get(target);
    if (image == nullptr || !image->drawable) return -1;
  }
  // The display target and the back buffer are one surface; leaving the
  // display target shows it once more.
  if (target_ == kDisplayTarget && target != kDisplayTarget) Present();
  target_ = target;
  return 0;
}

// Only positive values of target_ are looked up; all others, and handles that find nothing, lead
// to the screen. The returned store pointer serves to detect shared pixels and owns nothing, so
// the image must stay alive while the result is in use.
Compositor::Target Compositor::CurrentTargetSurface() {
  const Image* image = target_ > 0 ? images_.Get(target_) : nullptr;
  if (image == nullptr) image = &screenImage_;
  if (image == &screenImage_) screenChanged_ = true;  // about to be drawn into
  return {image->View(), image->hasAlpha, image->store.get()};
}

// Writes the clear value directly, so blend mode and brightness have no influence.
int Compositor::ClearTarget() {
  const Target target = CurrentTargetSurface();
  const Pixel clear = target.hasAlpha ? 0 : kOpaqueBlack;
  const size_t width = static_cast<size_t>(target.surface.width);
  for (int y = 0; y < target.surface.height; ++y) {
    Pixel* row = target.surface.Row(y);
    if (clear == 0) {
      std::memset(row, 0, width * sizeof(Pixel));  // the engine clears its scratch images for every character
    } else {
      std::fill_n(row, width, clear);
    }
  }
  return 0;
}

// A mode other than 0, 1 or 17 is refused and changes neither mode nor parameter. The parameter is
// clamped, so 300 becomes 255.
int Compositor::SetBlend(int mode, int parameter) {
  if (mode != 0 && mode != 1 && mode != 17) return -1;
  mode_ = static_cast<BlendMode>(mode);
  parameter_ = std::clamp(parameter, 0, 255);
  return 0;
}

int Compositor::SetBright(int r, int g, int b) {
  brightR_ = std::clamp(r, 0, 255);
  brightG_ = std::clamp(g, 0, 255);
  brightB_ = std::clamp(b, 0, 255);
  return 0;
}

// The values are listed by position and must follow the field order of BlendParams. The result is
// a copy, which DrawPixels relies on to change the mode for a single call.
BlendParams Compositor::Params(bool transparent, bool sourceHasAlpha, bool targetHasAlpha) const {
  return {mode_,
          static_cast<uint32_t>(parameter_),
          static_cast<uint32_t>(brightR_),
          static_cast<uint32_t>(brightG_),
          static_cast<uint32_t>(brightB_),
          transparent,
          sourceHasAlpha,
          targetHasAlpha};
}

// Clips to the target and blends row by row. sourceRow receives a row number counted from the
// unclipped top and returns that row's first pixel. With x = -5 and width 20, drawing starts at
// target column 0, skips 5 source pixels and blends 15.
template <typename SourceRow>
void Compositor::BlendRect(const Target& target, int x, int y, int width, int height,
                           SourceRow sourceRow, const BlendParams& params) {
  const int x0 = std::max(x, 0), x1 = std::min(x + width, target.surface.width);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, target.surface.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int row = y0; row < y1; ++row) {
    const Pixel* source = sourceRow(row - y) + (x0 - x);
    BlendRow(target.surface.Row(row) + x0, source, static_cast<size_t>(x1 - x0), params);
  }
}

int Compositor::DrawImage(int x, int y, int image, bool transparent) {
  const Image* source = images_.Get(image);
  if (source == nullptr) return -1;
  return DrawSubRect(x, y, 0, 0, source->width, source->height, image, transparent, false);
}

// Returns -1 for an unknown image or an empty request, but 0 when clipping leaves nothing to draw.
int Compositor::DrawSubRect(int dx, int dy, int sx, int sy, int width, int height, int image,
                            bool transparent, bool mirror) {
  const Image* source = images_.Get(image);
  if (source == nullptr || width <= 0 || height <= 0) return -1;
  // Clip the source rectangle to the image, moving the destination along.
  if (sx < 0) {
    // Mirrored, the source's left edge lands on the right of the destination, so cutting there
    // only shortens the row. Unmirrored, sx = -10 with width 30 moves dx right by 10 and draws 20
    // columns.
    if (!mirror) dx -= sx;
    width += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    height += sy;
    sy = 0;
  }
  const int overX = sx + width - source->width;
  if (overX > 0) {
    // The opposite case: mirrored, the columns beyond the source's right edge would come first.
    // For a source 100 wide, sx = 90 and width 20 give overX = 10, so dx moves by 10 and 10
    // columns remain.
    if (mirror) dx += overX;
    width -= overX;
  }
  height = std::min(height, source->height - sy);
  if (width <= 0 || height <= 0) return 0;

  const Target target = CurrentTargetSurface();
  const Surface view = source->View();
  const BlendParams params = Params(transparent, source->hasAlpha, target.hasAlpha);
  // A source that shares pixels with the target, or a mirrored one, is
  // copied row by row first, so each row reads what was there before.
  const bool copyRows = mirror || source->store.get() == target.store;
  if (!copyRows) {
    BlendRect(target, dx, dy, width, height,
              [&](int row) { return view.Row(sy + row) + sx; }, params);
    return 0;
  }
  std::vector<Pixel> copy(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    const Pixel* from = view.Row(sy + row) + sx;
    Pixel* to = copy.data() + static_cast<size_t>(row) * width;
    if (mirror) {
      std::reverse_copy(from, from + width, to);
    } else {
      std::copy(from, from + width, to);
    }
  }
  BlendRect(target, dx, dy, width, height,
            [&](int row) { return copy.data() + static_cast<size_t>(row) * width; }, params);
  return 0;
}

// The picture is always scaled into a buffer before blending, so a source that shares pixels with
// the target needs no special case.
int Compositor::DrawStretched(int x1, int y1, int x2, int y2, int image, bool transparent) {
  const Image* source = images_.Get(image);
  if (source == nullptr) return -1;
  const int width = x2 - x1, height = y2 - y1;
  if (width == 0 || height == 0) return 0;
  const Target target = CurrentTargetSurface();
  const Surface view = source->View();
  const BlendParams params = Params(transparent, source->hasAlpha, target.hasAlpha);
  // Nearest neighbour: each target pixel takes the source pixel under its
  // centre. A negative width or height mirrors.
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  const int w = std::abs(width), h = std::abs(height);
  std::vector<int> columns(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) {
    // Doubling both sides keeps the half-pixel centre in integers. Shrinking 4 columns to 2 picks
    // columns 1 and 3; enlarging 2 to 4 picks 0, 0, 1, 1. The result stays below view.width, and
    // 64-bit arithmetic keeps the product from overflowing.
    const int u = static_cast<int>((2LL * i + 1) * view.width / (2LL * w));
    columns[i] = width < 0 ? view.width - 1 - u : u;
  }
  std::vector<Pixel> copy(static_cast<size_t>(w) * h);
  for (int row = 0; row < h; ++row) {
    const int v = static_cast<int>((2LL * row + 1) * view.height / (2LL * h));
    const Pixel* from = view.Row(height < 0 ? view.height - 1 - v : v);
    Pixel* to = copy.data() + static_cast<size_t>(row) * w;
    for (int i = 0; i < w; ++i) to[i] = from[columns[i]];
  }
  BlendRect(target, left, top, w, h,
            [&](int row) { return copy.data() + static_cast<size_t>(row) * w; }, params);
  return 0;
}

// Turns the image about its centre, placed at (x, y), with the angle in radians. It walks the
// target rather than the source, so enlarging leaves no holes.
int Compositor::DrawRotated(double x, double y, double scale, double angle, int image,
                            bool transparent, bool mirror) {
  const Image* source = images_.Get(image);
  if (source == nullptr) return -1;
  // The inverse mapping divides by scale, and values that are not finite have no usable bounds;
  // both count as nothing to draw.
  if (scale == 0 || !std::isfinite(scale) || !std::isfinite(angle) || !std::isfinite(x) ||
      !std::isfinite(y)) {
    return 0;
  }
  const Target target = CurrentTargetSurface();
  const Surface view = source->View();
  const BlendParams params = Params(transparent, source->hasAlpha, target.hasAlpha);
  const int w = view.width, h = view.height;
  const double c = std::cos(angle), s = std::sin(angle);
  // The corners, offsets (-w/2, -h/2) ... (w - w/2, h - h/2) from the
  // centre, scaled and turned clockwise (y points down).
  const double corners[4][2] = {{-(w / 2) * 1.0, -(h / 2) * 1.0},
                                {(w - w / 2) * 1.0, -(h / 2) * 1.0},
                                {-(w / 2) * 1.0, (h - h / 2) * 1.0},
                                {(w - w / 2) * 1.0, (h - h / 2) * 1.0}};
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const auto& corner : corners) {
    const double ox = corner[0] * scale, oy = corner[1] * scale;
    const double px = x + ox * c - oy * s, py = y + ox * s + oy * c;
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(minX))),
            x1 = std::min(target.surface.width, static_cast<int>(std::ceil(maxX)));
  const int y0 = std::max(0, static_cast<int>(std::floor(minY))),
            y1 = std::min(target.surface.height, static_cast<int>(std::ceil(maxY)));
  // Each target pixel whose centre falls inside takes the source pixel that
  // the inverse turn brings it to.
  std::vector<Pixel> copy;
  // The last row is copied only up to its width. A sub-image's pitch is that of its store, so a
  // full pitch there could read past the end of the pixels.
  if (source->store.get() == target.store) copy.assign(view.pixels, view.pixels + static_cast<size_t>(view.pitch) * (h - 1) + w);
  const Pixel* pixels = copy.empty() ? view.pixels : copy.data();
  for (int py = y0; py < y1; ++py) {
    Pixel* row = target.surface.Row(py);
    for (int px = x0; px < x1; ++px) {
      const double dx = px + 0.5 - x, dy = py + 0.5 - y;
      const double lx = (dx * c + dy * s) / scale, ly = (-dx * s + dy * c) / scale;
      // The integer halves must match those used for the corners. A width of 5 spans -2 to 3
      // around the centre, and adding 2 brings that back to 0 to 5.
      const double u = std::floor(lx + w / 2), v = std::floor(ly + h / 2);
      // The bounding box is larger than the turned image: at 45 degrees about half of a square's
      // box lies outside it.
      if (u < 0 || v < 0 || u >= w || v >= h) continue;
      const int column = mirror ? w - 1 - static_cast<int>(u) : static_cast<int>(u);
      row[px] = BlendPixel(row[px], pixels[static_cast<size_t>(v) * view.pitch + column], params);
    }
  }
  return 0;
}

// Corners may come in either order; the right and bottom edges are exclusive, so equal coordinates
// draw nothing. The top byte of colour is ignored.
int Compositor::FillBox(int x1, int y1, int x2, int y2, uint32_t colour, bool fill) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Target target = CurrentTargetSurface();
  const BlendParams params = Params(false, false, target.hasAlpha);
  const int width = x2 - x1;
  if (width <= 0 || y2 <= y1) return 0;
  // One row is enough, since each row of a box is the same colour.
  rowScratch_.assign(static_cast<size_t>(width), kOpaqueBlack | (colour & 0xFFFFFF));
  auto row = [this](int) { return rowScratch_.data(); };
  if (fill) {
    BlendRect(target, x1, y1, width, y2 - y1, row, params);
  } else {
    // The outline: top and bottom rows, then the sides between them.
    BlendRect(target, x1, y1, width, 1, row, params);
    if (y2 - y1 > 1) BlendRect(target, x1, y2 - 1, width, 1, row, params);
    // The sides leave out the top and bottom rows, so no corner is blended twice and a translucent
    // outline keeps an even tone. Boxes one or two rows high have no sides left to draw.
    if (y2 - y1 > 2) {
      BlendRect(target, x1, y1 + 1, 1, y2 - y1 - 2, row, params);
      if (width > 1) BlendRect(target, x2 - 1, y1 + 1, 1, y2 - y1 - 2, row, params);
    }
  }
  return 0;
}

// The caller's rows must be packed, with exactly width pixels from one row to the next. They are
// read in place during the call.
int Compositor::DrawPixels(int x, int y, int width, int height, const Pixel* pixels,
                           bool premultiplied) {
  if (width <= 0 || height <= 0 || pixels == nullptr) return -1;
  const Target target = CurrentTargetSurface();
  BlendParams params = Params(true, true, target.hasAlpha);
  // Only alpha mode has its premultiplied counterpart chosen here; in other modes the flag changes
  // nothing.
  if (premultiplied && params.mode == BlendMode::kAlpha) params.mode = BlendMode::kPremultiplied;
  BlendRect(target, x, y, width, height,
            [&](int row) { return pixels + static_cast<size_t>(row) * width; }, params);
  return 0;
}

// Copies a rectangle of the current target into an image of exactly that size, ignoring blend
// settings. Parts outside the target leave the image's pixels unchanged: with x1 = -10, target
// column 0 goes to image column 10 and columns 0 to 9 stay as they were.
int Compositor::Capture(int x1, int y1, int x2, int y2, int image) {
  const Image* destination = images_.Get(image);
  if (destination == nullptr || destination->width != x2 - x1 || destination->height != y2 - y1) {
    return -1;
  }
  const Target target = CurrentTargetSurface();
  const Surface to = destination->View();
  // An image without alpha must hold opaque pixels, even when the target's are translucent.
  const Pixel forceAlpha = destination->hasAlpha ? 0 : kOpaqueBlack;
  const int cx0 = std::max(x1, 0), cx1 = std::min(x2, target.surface.width);
  const int cy0 = std::max(y1, 0), cy1 = std::min(y2, target.surface.height);
  if (cx0 >= cx1 || cy0 >= cy1) return 0;
  const int width = cx1 - cx0;
  auto copyRows = [&](auto fromRow) {
    for (int y = cy0; y < cy1; ++y) {
      Pixel* row = to.Row(y - y1) + (cx0 - x1);
      const Pixel* from = fromRow(y);
      for (int x = 0; x < width; ++x) row[x] = from[x] | forceAlpha;
    }
  };
  if (destination->store.get() != target.store) {
    copyRows([&](int y) { return target.surface.Row(y) + cx0; });
    return 0;
  }
  // The image shares pixels with the target: copy through a buffer.
  std::vector<Pixel>& copy = captureScratch_;
  copy.resize(static_cast<size_t>(width) * (cy1 - cy0));
  for (int y = cy0; y < cy1; ++y) {
    const Pixel* from = target.surface.Row(y) + cx0;
    std::copy(from, from + width, copy.begin() + static_cast<ptrdiff_t>(y - cy0) * width);
  }
  copyRows([&](int y) { return copy.data() + static_cast<size_t>(y - cy0) * width; });
  return 0;
}

int Compositor::Blur(int image, int widthClass, int strengthHundredths) {
  const Image* target = images_.Get(image);
  if (target == nullptr) return -1;
  // The qualifier is needed because the member function hides the free one of the same name. The
  // view is changed in place, so blurring a sub-image alters that part of its parent.
  tategaki::Blur(target->View(), widthClass, strengthHundredths);
  return 0;
}

int Compositor::HalfSize(int image, int factor) {
  const Image* target = images_.Get(image);
  if (target == nullptr) return -1;
  return tategaki::HalfSize(target->View(), factor) ? 0 : -1;
}

// The file has 24 bits per pixel, so the target's alpha is dropped and colours are written as
// stored.
int Compositor::SaveBmp(int x1, int y1, int x2, int y2, const std::string& path) {
  const int width = x2 - x1, height = y2 - y1;
  if (!ValidSize(width, height)) return -1;
  // Pixels of the rectangle outside the target are written black.
  const Target target = CurrentTargetSurface();
  std::vector<Pixel> copy(static_cast<size_t>(width) * height, kOpaqueBlack);
  for (int y = std::max(y1, 0); y < std::min(y2, target.surface.height); ++y) {
    for (int x = std::max(x1, 0); x < std::min(x2, target.surface.width); ++x) {
      copy[static_cast<size_t>(y - y1) * width + (x - x1)] = target.surface.Row(y)[x];
    }
  }
  const Surface surface{copy.data(), width, height, width};
  return WriteFileReplacing(path, EncodeBmp24(surface)) ? 0 : -1;
}

// PresentAgain is used when nothing has fetched the screen as a target since the last call, so
// code that writes screenImage_ by another route must set screenChanged_ itself.
int Compositor::Present() {
  if (screenChanged_) {
    screen_.Present(screenImage_.View());
  } else {
    screen_.PresentAgain(screenImage_.View());
  }
  screenChanged_ = false;
  return 0;
}

Compositor::MemoryUse Compositor::Memory() const {
  MemoryUse use;
  std::vector<const PixelStore*> counted;
  auto count = [&](const Image& image) {
    const PixelStore* store = image.store.get();
    // Sub-images share their parent's store, so each store is counted once, under the kind of the
    // first image met that uses it.
    if (store == nullptr || std::find(counted.begin(), counted.end(), store) != counted.end()) return;
    counted.push_back(store);
    // Capacity, not size, is what the vector really occupies.
    const size_t bytes = store->pixels.capacity() * sizeof(Pixel);
    if (image.kind == ImageKind::kPicture) {
      use.pictures += bytes;
    } else {
      use.screens += bytes;
      ++use.surfaces;
    }
  };
  count(screenImage_);
  images_.ForEach(count);
  use.scratch = (rowScratch_.capacity() + captureScratch_.capacity()) * sizeof(Pixel) + BlurScratchBytes();
  for (const std::vector<Pixel>& spare : spareStores_) use.scratch += spare.capacity() * sizeof(Pixel);
  return use;
}

}  // namespace tategaki
