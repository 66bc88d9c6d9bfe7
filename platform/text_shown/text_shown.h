// The "text shown" event: one message for each stretch of story text the
// reader has been shown and is now reading at a wait. The engine raises it;
// the text stream, the clipboard and speech listen, each in a library of
// its own. Nothing here is part of the original engine: with no listener
// the engine behaves exactly as before.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tategaki {

struct ShownText {
  std::string text;    // UTF-8, one line: the columns joined, annotations as ruby
  // The same for a voice: each annotated character replaced by its reading
  // (the author's pronunciation), whether or not ruby is sent.
  std::string spoken;
  std::string script;  // the script file, as "data/000_0001.txt"
  int line = 0;        // the line of the script (from 1) where the stretch begins
  int page = 0;        // the page of the script (from 1), as the backlog counts them
};

class TextShownListener {
 public:
  virtual ~TextShownListener() = default;
  // A wait begins with `shown` on the screen. Called on the engine's
  // thread; must return at once.
  virtual void TextShown(const ShownText& shown) = 0;
  // The reader has moved on from the text last shown (the wait is over).
  virtual void TextPassed() {}
  // The program is ending: begin letting go of clients and services now,
  // and let the destructor wait no later than `deadline`, so that every
  // listener's ending runs at once within one bound.
  virtual void EndBy(std::chrono::steady_clock::time_point /*deadline*/) {}
};

// Hands each event to every listener, in the order they were added.
class TextShownFanOut : public TextShownListener {
 public:
  // Ends every listener within one second in all.
  ~TextShownFanOut() override;
  void Add(std::unique_ptr<TextShownListener> listener) { listeners_.push_back(std::move(listener)); }
  bool Empty() const { return listeners_.empty(); }
  void TextShown(const ShownText& shown) override;
  void TextPassed() override;

 private:
  std::vector<std::unique_ptr<TextShownListener>> listeners_;
};

// The message as a JSON object: {"text": ..., "script": ..., "line": N, "page": N}.
std::string ShownTextJson(const ShownText& shown);

// Writes each message to standard output as one line: the text, or the
// JSON object when `json` is set.
std::unique_ptr<TextShownListener> MakeStdoutListener(bool json);

}  // namespace tategaki
