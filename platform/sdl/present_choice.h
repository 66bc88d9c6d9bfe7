// How the window is presented. With a GPU, through SDL's renderer (OpenGL
// scales the frame). Without one, OpenGL would be a software rasteriser
// (Mesa's, with LLVM: tens of megabytes mapped and a fifth of a second at
// start) drawing what our own compositor already made: the frame is scaled
// on the CPU straight into the window's surface instead.
#pragma once

#include <string>

namespace tategaki {

enum class PresentPath { kRenderer, kSurface };

// TATEGAKI_PRESENT=gl or software decides; otherwise the renderer when
// the machine has a GPU, which is taken to be there when a DRM render node
// (/dev/dri/renderD*) can be opened, and software OpenGL was not asked for
// (LIBGL_ALWAYS_SOFTWARE).
PresentPath ChoosePresentPath();

// The choice from its inputs, for tests.
PresentPath ChoosePresentPath(const char* asked, bool renderNodeOpens, const char* alwaysSoftware);

// Whether a render node under `driDirectory` opens for reading and writing.
bool RenderNodeOpens(const std::string& driDirectory = "/dev/dri");

}  // namespace tategaki
