// Finding the font file for a face name through fontconfig.
#pragma once

#include <optional>
#include <string>

namespace tategaki {

struct FaceChoice {
  std::string file;
  int index = 0;
  std::string family;  // the family found
  bool asked = false;  // true when it is the family asked for
};

// The face named `familyUtf8` when it is installed; otherwise a
// metric-compatible Japanese gothic (IPAGothic), then any Japanese
// monospaced face. nullopt when not even that exists.
std::optional<FaceChoice> ResolveFace(const std::string& familyUtf8);

}  // namespace tategaki
