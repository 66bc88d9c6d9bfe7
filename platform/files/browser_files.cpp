#include "platform/files/browser_files.h"

#include <emscripten.h>

// The page's file system marks each such node with `browserFile`, whose
// read(offset, size) resolves to the bytes (web/page/game_files.js).
EM_JS(int, tategaki_is_browser_file, (int fd), {
  const stream = FS.streams[fd];
  return stream && stream.node && stream.node.browserFile ? 1 : 0;
});

EM_ASYNC_JS(int, tategaki_read_browser_file, (int fd, double offset, uint8_t* out, double size), {
  const file = FS.streams[fd].node.browserFile;
  try {
    const bytes = await file.read(offset, size);
    if (bytes.length !== size) throw new Error('it ends before byte ' + (offset + size));
    HEAPU8.set(bytes, out);
    return 1;
  } catch (error) {
    const why = (error && error.message) || String(error);
    console.warn('tategaki: cannot read ' + file.name + ': ' + why);
    if (Module.tategakiReadFailed) Module.tategakiReadFailed(file.name, why);
    return 0;
  }
});

namespace tategaki {

bool IsBrowserFile(int fd) { return tategaki_is_browser_file(fd) != 0; }

bool ReadBrowserFile(int fd, uint64_t offset, std::span<uint8_t> out) {
  if (out.empty()) return true;
  return tategaki_read_browser_file(fd, static_cast<double>(offset), out.data(), static_cast<double>(out.size())) != 0;
}

}  // namespace tategaki
