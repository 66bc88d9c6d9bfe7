/*
 * Picks between SDL's renderer and the CPU-scaled surface: the overload without arguments gathers
 * two environment variables and a probe of the render nodes, and the other decides from those
 * values alone.
 */
#include "platform/sdl/present_choice.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tategaki {

PresentPath ChoosePresentPath(const char* asked, bool renderNodeOpens, const char* alwaysSoftware) {
  if (asked != nullptr && std::strcmp(asked, "gl") == 0) return PresentPath::kRenderer;
  if (asked != nullptr && std::strcmp(asked, "software") == 0) return PresentPath::kSurface;
  // Unset, empty and "0" count as not asked; other values, even "false", give the surface although
  // a node opens.
  const bool softwareGl = alwaysSoftware != nullptr && *alwaysSoftware != '\0' && std::strcmp(alwaysSoftware, "0") != 0;
  return renderNodeOpens && !softwareGl ? PresentPath::kRenderer : PresentPath::kSurface;
}

bool RenderNodeOpens(const std::string& driDirectory) {
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(driDirectory.c_str()), ::closedir);
  if (!directory) return false;
  while (const dirent* entry = ::readdir(directory.get())) {
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    // A listed node proves little: one that cannot be opened, say for lack of permission, is
    // passed over and the next tried.
    const int fd = ::open((driDirectory + "/" + entry->d_name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    return true;
  }
  return false;
}

PresentPath ChoosePresentPath() {
#ifdef __EMSCRIPTEN__
  return PresentPath::kRenderer;  // the browser's WebGL
#else
  return ChoosePresentPath(std::getenv("TATEGAKI_PRESENT"), RenderNodeOpens(), std::getenv("LIBGL_ALWAYS_SOFTWARE"));
#endif
}

}  // namespace tategaki
