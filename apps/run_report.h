// What a headless run reports for comparison with another run of the same
// trace (the replay's --digests, the browser page's trace mode): each
// presented frame's virtual time and digest, the mixed audio's digest and
// the engine's named state at the end.
#pragma once

#include <string>

#include "engine/engine.h"
#include "platform/headless/headless_backend.h"

namespace tategaki {

// "frame MS DIGEST" a frame, then "audio DIGEST" (digests as 16 hex
// digits), then `state` as DescribeState gives it.
std::string RunReport(const HeadlessBackend& backend, const std::string& state);

}  // namespace tategaki
