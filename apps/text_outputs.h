// The options that send the story's text to the reader's tools (a
// WebSocket, the clipboard, speech, standard output), shared by tategaki
// and tategaki-replay, and the listeners they make.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/text_shown/text_shown.h"

namespace tategaki {

struct TextOutputOptions {
  int socketPort = 0;   // 0: no WebSocket server
  bool json = false;    // JSON objects instead of the plain text
  bool ruby = true;     // annotations as ruby; --text-ruby=none leaves them out
  bool clipboard = false;
  bool speak = false;
  bool toStdout = false;
  int waitForClients = 0;  // tategaki-replay: clients to wait for before the game starts
  std::vector<std::string> origins;  // --text-origin: more pages that may read the socket
  bool Any() const { return socketPort != 0 || clipboard || speak || toStdout; }
};

// The help lines of the options both programs take, in the reader's
// language.
const char* TextOutputHelp();

// Takes argv[i] when it is one of the options above (returns true), with
// its value from the next argument where it takes one (`i` moves on); a
// malformed value leaves a message in `error`.
bool ParseTextOutputOption(int argc, char** argv, int& i, TextOutputOptions& options, std::string& error);

// An option that needs another which is not given, as a message; empty
// when the options go together.
std::string TextOutputOptionsProblem(const TextOutputOptions& options);

// Where the clipboard is kept: on the window's thread (tategaki, whose
// window pumps the requests of other programs), or on a thread of its own
// with a display connection of its own (tategaki-replay).
enum class ClipboardHome { kWindowThread, kOwnThread };

class TextSocket;

struct TextOutputs {
  std::unique_ptr<TextShownFanOut> listeners;  // nullptr when no option asks for one
  TextSocket* socket = nullptr;                // among them, when --text-socket
  TextShownListener* Listener() const { return listeners.get(); }
};

// The listeners the options ask for. A server that cannot start (its port
// in use) is an error for the program to report; missing speech or
// clipboard services are told on stderr and left out.
TextOutputs MakeTextOutputs(const TextOutputOptions& options, ClipboardHome clipboardHome, std::string& error);

// Waits for --text-wait-clients clients on the socket, at most 30 seconds;
// false (and a line on stderr) when they did not all come.
bool WaitForTextClients(const TextOutputs& outputs, const TextOutputOptions& options);

}  // namespace tategaki
