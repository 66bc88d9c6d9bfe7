#include "platform/messages/messages.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#else
#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <string>
#endif

namespace tategaki {

#ifdef __EMSCRIPTEN__

// In a browser page there is no locale: the page chooses the language and
// holds the catalogue (web/page/messages.js, made from the same po/ja.po).
EM_JS(char*, tategaki_page_translation, (const char* english), {
  const messages = window.tategakiMessages;
  const catalogue = messages && messages.language && (window.tategakiCatalogues || {})[messages.language];
  const translated = catalogue && catalogue[UTF8ToString(english)];
  if (!translated) return 0;
  const size = lengthBytesUTF8(translated) + 1;
  const out = _malloc(size);
  stringToUTF8(translated, out, size);
  return out;
});

void UseReadersLanguage() {}

const char* Translate(const char* english) {
  // Asked again and again for the same literals: each asked once.
  static std::unordered_map<const char*, std::string> known;
  if (auto found = known.find(english); found != known.end()) return found->second.c_str();
  char* translated = tategaki_page_translation(english);
  std::string& kept = known[english];
  kept = translated != nullptr ? translated : english;
  std::free(translated);
  return kept.c_str();
}

const char* TranslatePlural(const char* one, const char* more, unsigned long n) {
  // The catalogue's one Japanese form is kept under the English singular.
  const char* translated = Translate(one);
  return std::string_view(translated) != one ? translated : n == 1 ? one : more;
}

#else

namespace {

constexpr const char* kDomain = "tategaki";

bool HoldsCatalogues(const std::string& folder) {
  return !folder.empty() && ::access((folder + "/ja/LC_MESSAGES/tategaki.mo").c_str(), R_OK) == 0;
}

// The catalogues beside the program: installed (bin/../share/locale), or
// in the build tree (apps/../locale); else where the package puts them.
std::string CatalogueFolder() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/'));
    for (const char* below : {"/../share/locale", "/../locale"}) {
      if (HoldsCatalogues(folder + below)) return folder + below;
    }
  }
  return TATEGAKI_LOCALE_DIR;
}

}  // namespace

void UseReadersLanguage() {
  // Messages alone: the character type stays C, which the engine's text
  // handling relies on, so the answers are asked for in UTF-8 (without
  // that, gettext would give them in the C locale's ASCII).
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(kDomain, CatalogueFolder().c_str());
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  ::textdomain(kDomain);
}

const char* Translate(const char* english) { return ::dgettext(kDomain, english); }

const char* TranslatePlural(const char* one, const char* more, unsigned long n) {
  return ::dngettext(kDomain, one, more, n);
}

#endif

}  // namespace tategaki
