#pragma once

#include <QStringList>

class QQuickWindow;

namespace tavelo {

class BinaryMessenger;

// What the host executable gives the App library.
struct HostContext {
    QQuickWindow* window = nullptr; // the one main window, already shown under the launch splash
    BinaryMessenger* messenger = nullptr; // the App's side of the method channels
    QStringList arguments; // the launch arguments, without the program's name
};

// Whether the library, as it was loaded (before any static object of it or of the host was made), found no session
// bus and set DBUS_SESSION_BUS_ADDRESS so that nothing in the process or its children launches one
// (platform/session_bus_guard.h). For the host's log line.
__attribute__((visibility("default"))) bool appBlockedSessionBus();

// Begins what the App's start-up can do before the main window exists (the QML modules loaded and registered and
// the TLS backend set up on a thread of their own, the QML engine made) and returns at once; appMain() takes it over
// and has the first page's QML compiled. Optional: without it appMain() begins the same, later.
__attribute__((visibility("default"))) void appPrepare(BinaryMessenger& messenger);

// The App library's entry point. Starts the App's start-up and returns at once: its first steps run here, the rest
// on the event loop; the views are built once the window has drawn its first frame (the splash).
// A start-up that fails is logged and shown in a plain error window; the process then exits with status 1.
__attribute__((visibility("default"))) void appMain(const HostContext& host);

// Runs the quit that closing the main window runs (the transfers ended, the phones released, the frame saved, then
// the event loop ends with status 0), bounded as that quit is. Before the App's views are up nothing needs
// releasing and the event loop ends at once; with the start-up error window shown, that window closes (status 1).
// For the host's SIGTERM and SIGINT; later calls while a quit runs do nothing.
__attribute__((visibility("default"))) void appRequestQuit();

// Destroys what appPrepare() and appMain() built (views, engine, service), while the host's window, its channels and
// the application object still exist. The host calls it once its event loop has returned; later calls do nothing.
__attribute__((visibility("default"))) void appShutdown();

} // namespace tavelo
