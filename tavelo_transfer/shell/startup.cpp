/*
 * Runs the start-up steps as one coroutine and provides a gate that opens once and that coroutines
 * can await.
 */
#include "startup.h"

#include <qcoro/qcorosignal.h>

#include <QTimer>

namespace tavelo::shell {

// The steps are held by reference across suspensions, so they must outlive the task; the arguments
// are owned by the coroutine.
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
    co_await steps.awaitLaunchFrame();
    steps.startUi({.transferService = service, .onboardingSeed = onboarded});
    steps.armRevealTimer();
}

LaunchFrameGate::LaunchFrameGate(std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent)
{
    QTimer::singleShot(limit, this, &LaunchFrameGate::open);
}

void LaunchFrameGate::open()
{
    if (std::exchange(_open, true))
        return;
    Q_EMIT gateOpened();
}

QCoro::Task<void> LaunchFrameGate::opened()
{
    // Needed because gateOpened is emitted only once: a wait begun after it would never resume.
    if (_open)
        co_return;
    co_await qCoro(this, &LaunchFrameGate::gateOpened);
}

} // namespace tavelo::shell
