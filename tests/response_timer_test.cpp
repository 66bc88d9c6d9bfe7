// The window's response profile: a response is timed from the last
// release before the wait passed to the first changed frame shown after
// it, once, and its parts add up to the whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdl/response_timer.h"

namespace tategaki {
namespace {

constexpr int64_t kMs = 1'000'000;

// The numbers of a line, in order.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> numbers;
  for (const char* at = line.c_str(); *at != '\0'; ++at) {
    double value = 0;
    int used = 0;
    if ((*at >= '0' && *at <= '9') && (at == line.c_str() || at[-1] == ' ') && std::sscanf(at, "%lf%n", &value, &used) == 1) {
      numbers.push_back(value);
      at += used - 1;
    }
  }
  return numbers;
}

TEST(ResponseTimerTest, AClickIsTimedFromItsReleaseToTheFirstChangedFrameShownOnce) {
  ResponseTimer timer;
  timer.Released(1000 * kMs);
  EXPECT_EQ(timer.FrameShown(1001 * kMs), std::nullopt) << "no wait has passed yet";
  timer.Released(2000 * kMs);  // the last release before the wait counts
  timer.WaitPassed(2050 * kMs);
  EXPECT_EQ(timer.FrameShown(2055 * kMs), std::nullopt) << "a frame shown unchanged answers nothing";
  timer.FrameMade(2060 * kMs);
  timer.FrameMade(2070 * kMs);  // the first made counts
  const auto line = timer.FrameShown(2075 * kMs);
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->starts_with("response: ")) << *line;
  EXPECT_EQ(Numbers(*line), (std::vector<double>{75.0, 50.0, 10.0, 15.0})) << *line;
  timer.FrameMade(2080 * kMs);
  EXPECT_EQ(timer.FrameShown(2090 * kMs), std::nullopt) << "one response, one line";
}

TEST(ResponseTimerTest, AWaitPassedWithoutAReleaseIsTimedFromItsPassing) {
  ResponseTimer timer;
  timer.WaitPassed(100 * kMs);  // a key still held, or auto mode
  timer.FrameMade(104 * kMs);
  const auto line = timer.FrameShown(120 * kMs);
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("no release seen"), std::string::npos) << *line;
  EXPECT_EQ(Numbers(*line), (std::vector<double>{20.0, 4.0, 16.0})) << *line;
  // A release after the wait passed belongs to the next wait.
  timer.Released(130 * kMs);
  timer.WaitPassed(180 * kMs);
  timer.FrameMade(190 * kMs);
  EXPECT_EQ(Numbers(timer.FrameShown(200 * kMs).value_or("")), (std::vector<double>{70.0, 50.0, 10.0, 10.0}));
}

}  // namespace
}  // namespace tategaki
