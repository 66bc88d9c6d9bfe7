#include "platform/messages/messages.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <climits>
#include <cstdlib>
#include <string>

namespace tategaki {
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

}  // namespace tategaki
