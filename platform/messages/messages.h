// The messages tategaki writes for people (errors, notices, --help), in
// the reader's language: GNU gettext over glibc's libintl, catalogue
// "tategaki" (po/ja.po). The locale decides, as gettext reads it
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); English where there is no
// translation. What the engine itself writes (its log, its dialogs) is the
// original's and is never translated.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

// A message to translate where it stands; xgettext collects the literal.
#define _(english) ::tategaki::Translate(english)
// A literal for the catalogue, translated later where it is used.
#define N_(english) english
// A message whose form follows the count `n` (one, or more: English's two
// forms, Japanese's one).
#define NP_(one, more, n) ::tategaki::TranslatePlural(one, more, n)

namespace tategaki {

// Takes the reader's language from the locale, for messages only (numbers,
// sorting and the engine's text handling stay as they are). Call once,
// first thing in main.
void UseReadersLanguage();

// The translation of `english`, or `english`.
const char* Translate(const char* english);
const char* TranslatePlural(const char* one, const char* more, unsigned long n);

namespace detail {
inline const char* Argument(const std::string& value) { return value.c_str(); }
inline const char* Argument(const char* value) { return value; }
template <typename T>
  requires std::is_arithmetic_v<T>
T Argument(T value) {
  return value;
}
}  // namespace detail

// printf's formatting for a translated message; translations may reorder
// the arguments (%2$s), which glibc's printf takes.
template <typename... Args>
std::string Format(const char* format, const Args&... args) {
  const int size = std::snprintf(nullptr, 0, format, detail::Argument(args)...);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, detail::Argument(args)...);
  out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace tategaki
