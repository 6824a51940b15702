#pragma once

#include "platform/preference_store.h"
#include "services/transfer_service.h"

#include <qcoro/qcorotask.h>

#include <QStringList>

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
    virtual void startUi(const StartupOverrides& overrides) = 0;
    // The one-shot 5-second timer that calls MainWindow::revealAtStartup; never cancelled.
    virtual void armRevealTimer() = 0;
};

// Runs the steps in their order, each awaited before the next. A failing step ends the run with its error.
QCoro::Task<void> runStartup(StartupSteps& steps, QStringList arguments);

} // namespace tavelo::shell
