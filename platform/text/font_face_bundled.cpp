// The browser page has no fontconfig and no installed fonts: every face
// is the IPAGothic the page brings with it, which keeps the advance widths
// and the em of the usual Windows Japanese gothic.
#include "platform/text/font_face.h"

#include <unistd.h>

namespace tategaki {

std::optional<FaceChoice> ResolveFace(const std::string& familyUtf8) {
  static constexpr const char* kBundled = TATEGAKI_BUNDLED_FONT;
  if (::access(kBundled, R_OK) != 0) return std::nullopt;
  return FaceChoice{kBundled, 0, "IPAGothic", familyUtf8 == "IPAGothic"};
}

}  // namespace tategaki
