// The kit's 2-D drawing: images and draw targets, the blend state, the draw
// operations, capture, the filters, BMP saving and presenting. Our own CPU
// compositor; the back ends only show what it composes.
#pragma once

#include <string>
#include <string_view>

#include "platform/draw/blend.h"
#include "platform/files/file_reader.h"
#include "platform/files/handle_pool.h"
#include "platform/draw/image.h"
#include "platform/draw/screen.h"

namespace tategaki {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;
inline constexpr int kBackBuffer = -2;
inline constexpr int kDisplayTarget = -4;
inline constexpr int kMaxImages = 1 << kHandleSlotBits;

// A packed colour: 0x00RRGGBB.
constexpr uint32_t MakeColour(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

class Compositor {
 public:
  // Pictures are read through `files`; presents go to `screen`.
  Compositor(FileReader& files, Screen& screen);

  // Images. Each returns a handle, or -1.
  int MakeOffscreen(int width, int height, bool withAlpha);
  int MakePlainImage(int width, int height);
  int LoadPicture(std::string_view path);
  int MakeSubImage(int x, int y, int width, int height, int source);
  // 0, or -1 for a handle that is not an image.
  int DeleteImage(int handle);
  bool IsImage(int handle) const { return images_.Get(handle) != nullptr; }
  int ImageCount() const { return images_.Count(); }

  // The draw state.
  int SelectTarget(int target);
  int CurrentTarget() const { return target_; }
  int ClearTarget();
  int SetBlend(int mode, int parameter);
  int SetBright(int r, int g, int b);
  BlendMode CurrentBlendMode() const { return mode_; }
  int CurrentBlendParameter() const { return parameter_; }

  // Drawing, clipped to the current target; each returns 0, or -1.
  int DrawImage(int x, int y, int image, bool transparent);
  int DrawSubRect(int dx, int dy, int sx, int sy, int width, int height, int image,
                  bool transparent, bool mirror);
  int DrawStretched(int x1, int y1, int x2, int y2, int image, bool transparent);
  int DrawRotated(double x, double y, double scale, double angle, int image, bool transparent,
                  bool mirror);
  int FillBox(int x1, int y1, int x2, int y2, uint32_t colour, bool fill);
  // Blends a block of pixels with its top-left at (x, y), using their alpha.
  // Premultiplied pixels drawn under the alpha blend are composed with the
  // premultiplied rule, so that their coverage counts once (text from a
  // premultiplied glyph cache).
  int DrawPixels(int x, int y, int width, int height, const Pixel* pixels, bool premultiplied);

  // Copies a rectangle of the current target into an image of exactly its size.
  int Capture(int x1, int y1, int x2, int y2, int image);
  int Blur(int image, int widthClass, int strengthHundredths);
  int HalfSize(int image, int factor);
  // Writes a rectangle of the current target as a 24-bit BMP file,
  // replacing an existing one only once the new one is complete.
  int SaveBmp(int x1, int y1, int x2, int y2, const std::string& path);
  int Present();

  // For tests and the back ends.
  Surface ScreenSurface() {
    screenChanged_ = true;  // the caller may draw into it
    return screenImage_.View();
  }
  const Image* GetImage(int handle) const { return images_.Get(handle); }

  // What the images hold, each pixel store counted once however many
  // handles share it.
  struct MemoryUse {
    size_t screens = 0;   // the screen, offscreens and capture targets
    size_t pictures = 0;  // pictures loaded from files
    size_t scratch = 0;   // buffers kept between draws, blur's included
    int surfaces = 0;     // screens, offscreens and capture targets
  };
  MemoryUse Memory() const;

 private:
  struct Target {
    Surface surface;
    bool hasAlpha;
    const PixelStore* store;
  };
  Target CurrentTargetSurface();
  BlendParams Params(bool transparent, bool sourceHasAlpha, bool targetHasAlpha) const;
  // Blends `rows` rows of `width` source pixels (from `sourceRow(i)`) at
  // (x, y) of the target, clipped.
  template <typename SourceRow>
  void BlendRect(const Target& target, int x, int y, int width, int height, SourceRow sourceRow,
                 const BlendParams& params);
  int AddImage(Image image);
  // A store of width x height filled with `fill`, in pixels a deleted
  // image gave back when there are some of that size: fresh memory costs a
  // page fault per 4 KB at its first touch, a full screen about 470.
  std::shared_ptr<PixelStore> NewStore(int width, int height, Pixel fill);

  FileReader& files_;
  Screen& screen_;
  HandlePool<Image> images_{HandleKind::kImage, kMaxImages};
  Image screenImage_;
  bool screenChanged_ = true;  // drawn into (or handed out) since the last present
  int target_ = kBackBuffer;
  BlendMode mode_ = BlendMode::kNone;
  int parameter_ = 255;
  int brightR_ = 255, brightG_ = 255, brightB_ = 255;
  std::vector<Pixel> rowScratch_;
  std::vector<Pixel> captureScratch_;
  std::vector<std::vector<Pixel>> spareStores_;  // pixels of deleted images, for reuse
};

}  // namespace tategaki
