#include "platform/speech/speech.h"

#include <libspeechd.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include "platform/messages/messages.h"

namespace tategaki {

namespace {

// libspeechd's reasons end in a newline and may span lines (an autospawn
// that failed says why on a line of its own): one line, for one on stderr.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "; ";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

struct Speech::Impl {
  std::function<void(const std::string&)> onProblem;
  std::mutex mutex;
  std::condition_variable changed;
  // What the reader is at: the latest text to say, or a cut-off. Only the
  // latest counts; a text not yet said when the next comes is never said.
  std::optional<std::string> toSay;
  bool toCancel = false;
  bool ending = false;
  bool ended = false;

  void Run() {
    // A speech-dispatcher that went away mid-run makes the next write fail
    // with EPIPE on this thread, not end the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    char* error = nullptr;
    // The address comes from SPEECHD_ADDRESS, else the user's usual socket.
    SPDConnection* connection = spd_open2("tategaki", "story", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (connection == nullptr) {
      onProblem(Format(_("--speak: no speech-dispatcher (%s); the text is not spoken"),
                       OneLine(error != nullptr ? error : _("cannot connect"))));
      std::free(error);
    } else {
      spd_set_language(connection, "ja");
    }
    for (;;) {
      std::optional<std::string> say;
      bool cancel = false;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return ending || toSay || toCancel; });
        if (ending) break;
        say.swap(toSay);
        cancel = toCancel;
        toCancel = false;
      }
      if (connection == nullptr) continue;
      // A new text cuts off the one before, whether or not the reader's
      // move on was seen in between.
      if (cancel || say) spd_cancel(connection);
      if (say) spd_say(connection, SPD_TEXT, say->c_str());
    }
    if (connection != nullptr) {
      spd_cancel(connection);
      spd_close(connection);
    }
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    changed.notify_all();
  }
};

Speech::Speech(std::function<void(const std::string&)> onProblem) : impl_(std::make_shared<Impl>()) {
  impl_->onProblem = std::move(onProblem);
  // The thread shares the state, so that it may outlive this object.
  std::thread([impl = impl_] { impl->Run(); }).detach();
}

void Speech::EndBy(std::chrono::steady_clock::time_point deadline) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->ending = true;
  }
  impl_->changed.notify_all();
  deadline_ = deadline;
}

Speech::~Speech() {
  if (!deadline_) EndBy(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  // A speech-dispatcher that stopped answering holds the thread in a call
  // without a time limit; the program ends without it at the deadline.
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait_until(lock, *deadline_, [this] { return impl_->ended; });
}

void Speech::TextShown(const ShownText& shown) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->toSay = shown.spoken.empty() ? shown.text : shown.spoken;
    impl_->toCancel = false;
  }
  impl_->changed.notify_all();
}

void Speech::TextPassed() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->toSay.reset();
    impl_->toCancel = true;
  }
  impl_->changed.notify_all();
}

}  // namespace tategaki
