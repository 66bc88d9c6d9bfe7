// Arbitrary bytes as an input trace, as tategaki-replay reads one: either
// events in time order or a TraceError naming the line, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/headless/input_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto events = tategaki::ParseInputTrace({reinterpret_cast<const char*>(data), size});
    for (size_t i = 1; i < events.size(); ++i) {
      if (events[i].timeMs < events[i - 1].timeMs) __builtin_trap();
    }
  } catch (const tategaki::TraceError&) {
  }
  return 0;
}
