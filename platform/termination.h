#pragma once
// SIGTERM and SIGINT close a program's main window the normal way, so its close sequence
// (preferences, farewell messages) runs as it does when the user closes it.

#include <functional>

namespace platform {

// Installs handlers for SIGTERM and SIGINT; `onSignal` then runs on the Qt event loop.
// Needs a QCoreApplication. Call once per program.
void onTerminationSignal(std::function<void()> onSignal);

}  // namespace platform
