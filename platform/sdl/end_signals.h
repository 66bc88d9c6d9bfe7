// The system asks the program to end: SIGTERM at logout or shutdown,
// SIGINT from a terminal, SIGHUP when the terminal goes. The handlers only
// note it; the back end's pump, which the engine calls wherever it is
// (menus, dialogs, the backlog, effects, waits), ends the run there, never
// inside a file write.
#pragma once

namespace tategaki {

// Installs the handlers once; later calls do nothing.
void InstallEndSignalHandlers();
bool EndSignalReceived();
// For tests that end one run by a signal and go on with the next.
void ForgetEndSignalForTests();

}  // namespace tategaki
