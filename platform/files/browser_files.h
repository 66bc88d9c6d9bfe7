// The files a reader opens in a browser page (a game folder, a zip) stay
// in the browser: the page's file system knows their names and sizes, and
// their bytes are fetched when the engine reads them, which the page must
// wait for. Only the page's build has this.
#pragma once

#include <cstdint>
#include <span>

namespace tategaki {

// True when the open file `fd` is one of them.
bool IsBrowserFile(int fd);
// Fills `out` from `offset` of such a file, waiting for the browser; false
// unless every byte came (the page says why on its console).
bool ReadBrowserFile(int fd, uint64_t offset, std::span<uint8_t> out);

}  // namespace tategaki
