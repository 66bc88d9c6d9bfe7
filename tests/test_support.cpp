/*
 * Gives the tests scratch files, a detector of gaps in mixed sound and repeatable picture data. A
 * TempDir makes its directory when constructed and removes it with everything in it when
 * destroyed, so paths it returned are good only while it lives. Failing to create or write throws,
 * which stops a test before it can judge missing input.
 */
#include "tests/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tategaki::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tategaki-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code keeps remove_all from throwing, which in a destructor would end the program.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& relative, std::string_view contents) const {
  const std::filesystem::path target = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
  return target.string();
}

std::string TempDir::Write(const std::string& relative, const std::vector<uint8_t>& contents) const {
  return Write(relative, std::string_view(reinterpret_cast<const char*>(contents.data()),
                                          contents.size()));
}

int SilentFrames(const std::vector<float>& stereo, size_t frames) {
  int silent = 0;
  // Both ends are skipped for want of 8 neighbours. A run of 17 zero frames counts as 1, a run of
  // 20 as 4.
  for (size_t i = 8; i + 8 < frames; ++i) {
    bool quiet = true;
    for (size_t k = i - 8; k <= i + 8 && quiet; ++k) quiet = stereo[2 * k] == 0;
    silent += quiet;
  }
  return silent;
}

std::string RealTextDirectory() {
  for (const char* candidate : {TATEGAKI_SOURCE_DIR "/../shared/realdata/text",
                                TATEGAKI_SOURCE_DIR "/../../shared/realdata/text"}) {
    if (std::filesystem::is_directory(candidate)) return candidate;
  }
  return {};
}

std::vector<uint32_t> ScalingPatternFrame(int checkerSide, uint32_t seed) {
  constexpr int kWidth = 800, kHeight = 600;
  std::vector<uint32_t> frame(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The generator steps at every pixel, including the upper half where blue ignores it, and
      // wraps at 32 bits, so equal seeds give equal frames.
      seed = seed * 1664525u + 1013904223u;
      const uint32_t r = static_cast<uint32_t>(x * 255 / (kWidth - 1));
      const uint32_t g = static_cast<uint32_t>((x / checkerSide + y / checkerSide) % 2) * 255;
      const uint32_t b = y < 300 ? static_cast<uint32_t>(y * 255 / 299) : seed >> 24;
      frame[static_cast<size_t>(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return frame;
}

}  // namespace tategaki::test
