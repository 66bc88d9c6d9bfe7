/*
 * Turns termination signals into a flag that the program polls. The handler does nothing but set
 * it, and it stays set until the test hook clears it.
 */
#include "platform/sdl/end_signals.h"

#include <signal.h>

#include <atomic>
#include <initializer_list>

namespace tategaki {
namespace {

volatile sig_atomic_t endRequested = 0;
std::atomic<bool> installed{false};

void NoteEnd(int) { endRequested = 1; }

}  // namespace

void InstallEndSignalHandlers() {
  if (installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = NoteEnd;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls that can be restarted resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool EndSignalReceived() { return endRequested != 0; }

void ForgetEndSignalForTests() { endRequested = 0; }

}  // namespace tategaki
