// The tavelo-transfer executable: one main window behind the launch splash, the host's side of the method
// channels, the opened-files queue and the single-instance socket; then the App library takes over.
#include "app_entry.h"
#include "channels/binary_messenger.h"
#include "file_icons.h"
#include "host_main_window.h"
#include "open_files.h"
#include "platform/preference_store.h"
#include "quit_signals.h"
#include "single_instance.h"
#include "tavelo_host_log.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QThreadPool>

using namespace tavelo;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (appBlockedSessionBus())
        qCInfo(lcTaveloHost).noquote() << "[Host] no session bus: nothing here starts one";
    QGuiApplication::setApplicationName(QStringLiteral("tavelo-transfer"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavelo-transfer"));
    // SIGTERM (a logout) and SIGINT quit as closing the window does, from here on.
    host::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &host::QuitSignals::received, [](int number) {
        qCInfo(lcTaveloHost).noquote() << "[Quit]" << host::QuitSignals::name(number) << "received";
        appRequestQuit();
    });
    host::FileIcons::useThemeFallback();
    const QStringList arguments = QGuiApplication::arguments().mid(1);

    InProcessMessenger messenger; // outlives everything that installs handlers on it
    // Items of later launches wait here until the App asks for them.
    host::OpenFiles openFiles;
    host::SingleInstance instance(host::SingleInstance::defaultSocketPath());
    const auto claim = instance.claim(arguments, [&openFiles](const QStringList& items) {
        const host::OpenedItems opened = host::splitOpenedItems(items);
        if (!opened.links.isEmpty())
            qCInfo(lcTaveloHost).noquote() << "no handler for links:" << opened.links.join(u' ');
        openFiles.receive(opened.paths);
    });
    if (claim == host::SingleInstance::Claim::forwarded) {
        qCInfo(lcTaveloHost) << "handed" << arguments.size() << "item(s) to the running instance";
        return 0;
    }

    // The font database is filled (fontconfig's whole list) on a pool thread while the window is made: the splash's
    // texts are the first to need it, and would wait for it on the main thread.
    QThreadPool::globalInstance()->start([] { (void)QFontDatabase::families(); });
    // The QML modules load on a thread of their own while the window is made; the first page's QML then compiles
    // on the engine's loader thread while the splash is drawn.
    appPrepare(messenger.appSide());

    const SettingsPreferenceStore prefs;
    host::HostMainWindow window(prefs);
    window.showForLaunch();
    const std::optional<QString> language = prefs.getString(QStringLiteral("language"));
    window.presentSplash(host::launchStatusText(language), host::launchIcon(), host::launchKeyringWaitText(language));

    window.attachChannels(messenger.hostSide());
    openFiles.attach(messenger.hostSide());
    window.armSplashSafetyTimer();

    // The App's start-up runs beside the splash's first frame: what it awaits (the keyring) is answered while
    // that frame is drawn, and it builds its views only once the splash is on screen.
    appMain({.window = &window, .messenger = &messenger.appSide(), .arguments = arguments});

    const int status = QGuiApplication::exec();
    // The App's objects go while the window, the channels and the application they use still exist.
    appShutdown();
    return status;
}
