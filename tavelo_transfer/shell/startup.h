#pragma once

#include "platform/preference_store.h"
#include "services/transfer_service.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace tavelo::shell {

// What start-up hands to the UI: the one initialised transfer service and the stored onboarding flag.
struct StartupOverrides {
    lan::TransferService* transferService = nullptr;
    bool onboardingSeed = false;
};

// The steps of the App's start-up, one virtual each, so that the order can be checked with a fake.
class StartupSteps {
public:
    virtual ~StartupSteps() = default;

    virtual void listenForReveal() = 0;
    virtual QCoro::Task<void> startOpenFiles(QStringList arguments) = 0;
    virtual void registerNativeCoreLicenses() = 0;
    // Never fails: a native core that does not load is logged and start-up goes on.
    virtual QCoro::Task<void> initializeNativeCore() = 0;
    virtual void resolveVersion() = 0;
    virtual std::shared_ptr<PreferenceStore> openPreferences() = 0;
    // Minimum size 900 x 600 and the title; the host has already restored the saved frame.
    virtual void initializeWindow(PreferenceStore& prefs) = 0;
    // Creates the one transfer service from the stored settings and awaits its initialisation.
    virtual QCoro::Task<lan::TransferService*> startTransferService(std::shared_ptr<PreferenceStore> prefs) = 0;
    virtual bool readOnboardingFlag(PreferenceStore& prefs) = 0;
    // Loads the settings record; done before the UI exists so that no setter can run on the defaults.
    virtual void loadSettings(std::shared_ptr<PreferenceStore> prefs) = 0;
    // Returns once the window shows its launch splash (its first frame), so that building the views never holds
    // the splash back; the steps before it run while that frame is drawn.
    virtual QCoro::Task<void> awaitLaunchFrame() = 0;
    virtual void startUi(const StartupOverrides& overrides) = 0;
    // The one-shot 5-second timer that calls MainWindow::revealAtStartup; never cancelled.
    virtual void armRevealTimer() = 0;
};

// Opens at open() (the window's first frame), or once `limit` has passed without it (a window that is never exposed).
//
//     LaunchFrameGate gate(std::chrono::seconds(1));
//     connect(window, &QQuickWindow::frameSwapped, &gate, &LaunchFrameGate::open, Qt::QueuedConnection);
//     co_await gate.opened();  // at once when it is open already
class LaunchFrameGate final : public QObject {
    Q_OBJECT
public:
    explicit LaunchFrameGate(std::chrono::milliseconds limit, QObject* parent = nullptr);

    void open();
    bool isOpen() const { return _open; }
    QCoro::Task<void> opened();

Q_SIGNALS:
    void gateOpened();

private:
    bool _open = false;
};

// Runs the steps in their order, each awaited before the next. A failing step ends the run with its error.
QCoro::Task<void> runStartup(StartupSteps& steps, QStringList arguments);

} // namespace tavelo::shell
