// The way from exec to the first frame shown, step by step, for --profile:
// each step is marked as it ends (the first time only), and the report
// gives each its share of the time.
#pragma once

#include <string>
#include <string_view>

namespace tategaki {

// Ends the step `what` now, unless it has ended before.
void MarkStartup(std::string_view what);
// Whether the step `what` has ended.
bool StartupMarked(std::string_view what);
// Each step's milliseconds, from the process's start (as the system counts
// it, to the nearest hundredth of a second) to the last step marked.
std::string StartupReport();
// The report goes to stderr as soon as the first frame is shown.
void TellStartupWhenShown();
inline constexpr std::string_view kFirstFrameShown = "first frame shown";

}  // namespace tategaki
