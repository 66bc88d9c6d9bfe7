// A WebSocket client as bare as a socket can be, for the text stream's
// tests and bench: it completes the handshake (RFC 6455's sample key) and
// leaves the connection to the caller, to read frames from or not at all.
#pragma once

#include <string>

namespace tategaki::test {

// Connects to 127.0.0.1:port and completes the handshake; the descriptor,
// or -1. `receiveBuffer`, when not 0, is the socket's receive buffer, set
// before connecting; `headers` ("Name: value\r\n" lines) are added to the
// request. The server's answer, up to its blank line, is read one byte at
// a time so that nothing after it is taken, and left in `answer`.
int ConnectWebSocket(int port, std::string& answer, int receiveBuffer = 0, const std::string& headers = "");

// Connects to 127.0.0.1:port and sends nothing: a handshake that never
// comes. The descriptor, or -1.
int OpenSilent(int port);

}  // namespace tategaki::test
