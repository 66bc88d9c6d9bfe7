// Helpers shared by the tests: a scratch directory removed afterwards, and
// writing files into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tategaki::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `contents` at `relative` under the directory, making its parents.
  std::string Write(const std::string& relative, std::string_view contents) const;
  std::string Write(const std::string& relative, const std::vector<uint8_t>& contents) const;

 private:
  std::string path_;
};

// Frames of interleaved stereo whose left channel is exactly zero for 8
// frames on either side: gaps in a tone, which never stays at zero so long.
int SilentFrames(const std::vector<float>& stereo, size_t frames);

// An opaque 800x600 frame of what each scaling filter treats differently:
// a red ramp across, a green checkerboard of `checkerSide` pixels, a blue
// ramp down the top half and noise from `seed` below it.
std::vector<uint32_t> ScalingPatternFrame(int checkerSide, uint32_t seed);

// The folder of real Shift-JIS texts, or "" when it is not there.
std::string RealTextDirectory();

}  // namespace tategaki::test
