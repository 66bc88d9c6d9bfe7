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

// What --profile prints of a run with the back end's `profile` on: the
// slowest frames with their virtual times, then the engine's time per
// frame (p50, p99, max), of the frames a display period apart, and the
// mixing apart. Empty when no frame was timed.
std::string ProfileReport(const HeadlessBackend& backend, bool lookAhead);

}  // namespace tategaki
