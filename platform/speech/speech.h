// Speech: each stretch of text the reader is shown goes to speech-dispatcher
// in Japanese, annotated characters by their readings, so the voice the
// reader has set up there reads it, and the speech is cut off when the
// reader moves on. The client (libspeechd) runs on a thread of its own: the
// engine never waits for it, nor does the program's end for long.
#pragma once

#include <functional>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/text_shown/text_shown.h"

namespace tategaki {

class Speech : public TextShownListener {
 public:
  // Connects on its own thread (speech-dispatcher may be started for it, as
  // for any of its clients). When there is none, `onProblem` is told once,
  // on that thread, and the messages are dropped.
  explicit Speech(std::function<void(const std::string&)> onProblem);
  ~Speech() override;
  void TextShown(const ShownText& shown) override;
  void TextPassed() override;
  void EndBy(std::chrono::steady_clock::time_point deadline) override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace tategaki
