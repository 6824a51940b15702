#include "startup.h"

namespace tavelo::shell {

QCoro::Task<void> runStartup(StartupSteps& steps, QStringList arguments)
{
    steps.listenForReveal();
    co_await steps.startOpenFiles(std::move(arguments));
    steps.registerNativeCoreLicenses();
    co_await steps.initializeNativeCore();
    steps.resolveVersion();
    const std::shared_ptr<PreferenceStore> prefs = steps.openPreferences();
    steps.initializeWindow(*prefs);
    lan::TransferService* service = co_await steps.startTransferService(prefs);
    const bool onboarded = steps.readOnboardingFlag(*prefs);
    steps.loadSettings(prefs);
    steps.startUi({.transferService = service, .onboardingSeed = onboarded});
    steps.armRevealTimer();
}

} // namespace tavelo::shell
