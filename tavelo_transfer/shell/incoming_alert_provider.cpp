#include "shell/incoming_alert_provider.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "shell/providers.h"
#include "tavelo_shell_log.h"

#include <QLocale>
#include <QQmlEngine>

namespace tavelo::shell {

namespace {
QPointer<IncomingAlertProvider> g_installedAlertProvider;

QCoro::Task<void> runAnnouncement(
    IncomingAlertController& controller, IncomingAlert alert, std::function<void(IncomingAlertOutcome)> done)
{
    QCoro::Task<IncomingAlertOutcome> announcing = controller.announce(std::move(alert));
    const IncomingAlertOutcome outcome = co_await std::move(announcing);
    static constexpr const char* kNames[] = {"alreadyInFront", "notifiedOnly", "notifiedAndRaised", "raisedOnly"};
    qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] outcome:" << kNames[int(outcome)];
    if (done)
        done(outcome);
}
} // namespace

std::shared_ptr<const l10n::AppLocalizations> windowTexts()
{
    if (Providers* providers = Providers::installed()) {
        if (auto* texts = qobject_cast<l10n::AppLocalizationsQml*>(providers->texts()))
            return texts->texts();
    }
    try {
        return l10n::lookupAppLocalizations(QLocale().name().section(u'_', 0, 0));
    } catch (const std::exception&) {
        return l10n::lookupAppLocalizations(QStringLiteral("en"));
    }
}

IncomingAlertProvider::IncomingAlertProvider(std::unique_ptr<AlertNotifier> notifier,
    std::unique_ptr<AlertWindow> window, std::function<bool()> bringToFront, QObject* parent)
    : QObject(parent)
    , _window(std::move(window))
    , _notifier(std::move(notifier))
    , _controller(*_notifier, *_window, std::move(bringToFront))
{
}

IncomingAlertProvider::~IncomingAlertProvider() = default;

void IncomingAlertProvider::install(IncomingAlertProvider* provider)
{
    g_installedAlertProvider = provider;
}

IncomingAlertProvider* IncomingAlertProvider::installed()
{
    return g_installedAlertProvider.data();
}

IncomingAlertProvider* IncomingAlertProvider::create(QQmlEngine*, QJSEngine*)
{
    IncomingAlertProvider* p = g_installedAlertProvider.data();
    if (p)
        QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
}

void IncomingAlertProvider::announce(IncomingAlert alert, std::function<void(IncomingAlertOutcome)> done)
{
    qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] announce" << alert.toString();
    (void)runAnnouncement(_controller, std::move(alert), std::move(done));
}

void IncomingAlertProvider::announcePairRequest(const QString& deviceName)
{
    announce(IncomingAlert::forPairRequest(*windowTexts(), deviceName));
}

} // namespace tavelo::shell
