// Whether this build can start threads. A browser page gets them only when
// it is cross-origin isolated, which most static hosts cannot arrange, so
// the browser build has none: the kit then does on the engine's thread
// what a helper thread does elsewhere, or goes without it.
#pragma once

namespace tategaki {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreadsAvailable = false;
#else
inline constexpr bool kThreadsAvailable = true;
#endif

}  // namespace tategaki
