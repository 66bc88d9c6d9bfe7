/*
 * Puts each shown text on the system clipboard through SDL, in one of two ways. One listener calls
 * SDL directly on the notifying thread. The other hands the text through a mutex-guarded slot to a
 * worker thread, which makes all of that listener's SDL calls, from starting video to shutting it
 * down. Destroying that listener stops the worker and waits for it.
 */
#include "platform/clipboard/clipboard.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include "platform/messages/messages.h"

namespace tategaki {
namespace {

// Starts no SDL video itself, so that must already be running when a text arrives.
class WindowClipboard : public TextShownListener {
 public:
  void TextShown(const ShownText& shown) override { SDL_SetClipboardText(shown.text.c_str()); }
};

class OwnClipboard : public TextShownListener {
 public:
  explicit OwnClipboard(std::function<void(const std::string&)> onProblem) : onProblem_(std::move(onProblem)) {
    // Started in the body, once every member the thread uses has been constructed.
    thread_ = std::thread([this] { Run(); });
  }
  ~OwnClipboard() override {
    {
      // Setting the flag under the mutex keeps the worker from missing it between testing its
      // condition and going to sleep.
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void TextShown(const ShownText& shown) override {
    {
      std::lock_guard lock(mutex_);
      // One slot, not a queue: a newer text replaces one not yet taken.
      toSet_ = shown.text;
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    // A windowless program: its own signal handling stays (SDL would turn
    // SIGINT and SIGTERM into quit events that nobody reads), and the
    // screen saver is left alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      onProblem_(Format(_("--text-clipboard: no display for the clipboard (%s)"), SDL_GetError()));
      return;
    }
    std::unique_lock lock(mutex_);
    while (!ending_) {
      if (toSet_) {
        // The text is moved out so that the lock can be dropped during the SDL call and TextShown
        // need not wait for it.
        const std::string text = std::move(*toSet_);
        toSet_.reset();
        lock.unlock();
        SDL_SetClipboardText(text.c_str());
        lock.lock();
      }
      // Other programs ask for the clipboard through this connection's
      // events: they are answered every 20 ms.
      lock.unlock();
      SDL_PumpEvents();
      // Nothing here reads the events, so they are discarded before they fill SDL's queue.
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
      lock.lock();
      // The condition is tested before sleeping, so a text that came while the lock was free is
      // handled at once.
      changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return ending_ || toSet_.has_value(); });
    }
    lock.unlock();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  std::function<void(const std::string&)> onProblem_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_, as is ending_. An empty string still counts as a text to set; only nullopt
  // means none is waiting.
  std::optional<std::string> toSet_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<TextShownListener> MakeWindowClipboard() { return std::make_unique<WindowClipboard>(); }

std::unique_ptr<TextShownListener> MakeOwnClipboard(std::function<void(const std::string&)> onProblem) {
  return std::make_unique<OwnClipboard>(std::move(onProblem));
}

}  // namespace tategaki
