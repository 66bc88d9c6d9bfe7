#include "platform/text/font_face.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>

#include <memory>

namespace tategaki {
namespace {

using PatternPtr = std::unique_ptr<FcPattern, void (*)(FcPattern*)>;

// The best match for `pattern`, or nullopt when it does not satisfy
// `accept`.
template <typename Accept>
std::optional<FaceChoice> Match(FcPattern* pattern, Accept accept) {
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  PatternPtr match(FcFontMatch(nullptr, pattern, &result), FcPatternDestroy);
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  if (!accept(match.get())) return std::nullopt;
  FcChar8* family = nullptr;
  FcPatternGetString(match.get(), FC_FAMILY, 0, &family);
  return FaceChoice{reinterpret_cast<const char*>(file), index,
                    family ? reinterpret_cast<const char*>(family) : "", false};
}

// True when any of the match's family names is `name`, ignoring ASCII case.
bool HasFamily(FcPattern* match, const std::string& name) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (strcasecmp(reinterpret_cast<const char*>(family), name.c_str()) == 0) return true;
  }
  return false;
}

bool SupportsJapanese(FcPattern* match) {
  FcLangSet* languages = nullptr;
  return FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch &&
         FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

}  // namespace

std::optional<FaceChoice> ResolveFace(const std::string& familyUtf8) {
  if (!FcInit()) return std::nullopt;
  {
    PatternPtr pattern(FcPatternCreate(), FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
    if (auto choice = Match(pattern.get(), [&](FcPattern* m) { return HasFamily(m, familyUtf8); })) {
      choice->asked = true;
      return choice;
    }
  }
  {
    // IPAGothic keeps the advance widths and the em of the usual Windows
    // Japanese gothic, which the engine's layout was made for.
    PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic")), FcPatternDestroy);
    if (auto choice = Match(pattern.get(), [](FcPattern* m) { return HasFamily(m, "IPAGothic"); })) {
      return choice;
    }
  }
  PatternPtr pattern(FcNameParse(reinterpret_cast<const FcChar8*>("monospace:lang=ja")), FcPatternDestroy);
  return Match(pattern.get(), SupportsJapanese);
}

}  // namespace tategaki
