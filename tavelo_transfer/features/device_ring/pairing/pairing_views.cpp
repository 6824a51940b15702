/*
 * Connects the pairing logic to its QML dialogs. `QmlWaitingSurface` shows an attempt started by
 * `showPairingDialog`, and `QmlRequestDialogs` shows incoming requests for the host made by
 * `attachRequestHost`. A dialog is given a `DialogAnswer`, which becomes its child once the dialog
 * exists; the value 0 means yes and other values mean no. `install` has to run first, as both
 * entry points do nothing while the parts they need are missing.
 */
#include "pairing_views.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "features/device_ring/device_ring_notifier.h"
#include "notifications/app_notification.h"
#include "shell/dialogs.h"
#include "shell/providers.h"
#include "tavelo_pairing_log.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tavelo::pairing {

namespace {

// Holds plain pointers that own nothing, so the installed parts have to stay alive while the views
// use them.
PairingViews::Installed g_parts;

// Read anew at each call, so a changed language counts from the next text on. English stands in
// while no providers or texts exist or the language is empty.
QString currentLanguage()
{
    const shell::Providers* providers = shell::Providers::installed();
    const l10n::AppLocalizationsQml* texts = providers ? providers->texts() : nullptr;
    const QString language = texts ? texts->language() : QString();
    return language.isEmpty() ? QStringLiteral("en") : language;
}

std::shared_ptr<const l10n::AppLocalizations> currentTexts()
{
    try {
        return l10n::lookupAppLocalizations(currentLanguage());
    } catch (const std::exception&) {
        return l10n::lookupAppLocalizations(QStringLiteral("en"));
    }
}

const QUrl kWaitingDialog = shell::Pages::address(shell::Pages::PairingWaitingDialog);
const QUrl kRequestDialog = shell::Pages::address(shell::Pages::PairingRequestDialog);

// The waiting dialog over the window of the item that started the attempt.
class QmlWaitingSurface final : public PairingDialogSurface {
public:
    QmlWaitingSurface(QQuickItem* context, QString name)
        : _context(context)
        , _window(context ? context->window() : nullptr)
        , _name(std::move(name))
    {
    }

    void open(std::shared_ptr<PairingDialogController> controller,
        std::function<void(PairingDialogResult)> closedByUser) override
    {
        // The shared pointer deletes the controller; explicit C++ ownership keeps the QML engine
        // from collecting it as well.
        QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
        auto* answer = new DialogAnswer(
            [closedByUser = std::move(closedByUser), controller](int value) {
                closedByUser(value == 0 ? PairingDialogResult::confirmed : PairingDialogResult::cancelled);
            },
            nullptr);
        _dialog = shell::openDialogOver(_context, kWaitingDialog,
            {{QStringLiteral("deviceName"), _name},
                {QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller.get())},
                {QStringLiteral("answer"), QVariant::fromValue<QObject*>(answer)}});
        // Without a dialog the answer has no parent to delete it. It goes here, and `closedByUser`
        // with it, uncalled.
        if (!_dialog) {
            delete answer;
            return;
        }
        // The answer (and with it the controller) lives as long as the dialog, also when the attempt ends first.
        answer->setParent(_dialog);
    }
    void close() override
    {
        if (_dialog)
            QMetaObject::invokeMethod(_dialog, "close");
    }
    // Goes by the window seen at construction, not by the item, so it stays true when the item is
    // gone but the window is not.
    bool mounted() const override { return !_window.isNull(); }
    QObject* dialog() const { return _dialog; }
    void notify(const PairingNotice& notice) override
    {
        const QString text = pairingNoticeText(*currentTexts(), notice, _name);
        switch (notice.kind) {
        case PairingNotice::Kind::success:
            kit::AppNotification::success(text);
            break;
        case PairingNotice::Kind::warning:
            kit::AppNotification::warning(text);
            break;
        case PairingNotice::Kind::error:
            kit::AppNotification::error(text);
            break;
        case PairingNotice::Kind::none:
            break;
        }
    }

private:
    QPointer<QQuickItem> _context;
    QPointer<QQuickWindow> _window;
    QString _name;
    QPointer<QObject> _dialog;
};

} // namespace

namespace {

// The request dialogs over the window of the host item.
class QmlRequestDialogs final : public PairingRequestDialogs {
public:
    explicit QmlRequestDialogs(QQuickItem* host)
        : _host(host)
    {
    }
    bool ready() const override { return _host && _host->window(); }
    QObject* open(
        const PairRequestRef& request, PairingRequestCountdown* countdown, std::function<void(bool)> answered) override
    {
        const lan::IncomingPairRequest& r = request->request;
        auto* answer = new DialogAnswer([answered = std::move(answered)](int value) { answered(value == 0); }, nullptr);
        // The host's entry owns the countdown through a unique pointer, so the QML engine must not
        // delete it.
        QQmlEngine::setObjectOwnership(countdown, QQmlEngine::CppOwnership);
        QObject* dialog = shell::openDialogOver(_host, kRequestDialog,
            {{QStringLiteral("deviceName"), r.name},
                {QStringLiteral("deviceType"), QString::fromLatin1(lan::enumName(r.deviceType).data())},
                {QStringLiteral("os"), QString::fromLatin1(lan::enumName(r.os).data())},
                {QStringLiteral("code"), r.code},
                {QStringLiteral("countdown"), QVariant::fromValue<QObject*>(countdown)},
                {QStringLiteral("answer"), QVariant::fromValue<QObject*>(answer)}});
        if (!dialog) {
            delete answer;
            return nullptr;
        }
        // From here on the dialog owns the answer and deletes it with itself.
        answer->setParent(dialog);
        return dialog;
    }
    void close(QObject* dialog, bool withdrawnNotice, const QString& name) override
    {
        // The notice needs only the name, so it can be shown before the dialog it concerns is
        // closed.
        if (withdrawnNotice)
            kit::AppNotification::info(currentTexts()->pairingRequestWithdrawn(name));
        QMetaObject::invokeMethod(dialog, "close");
    }
    void announce(const PairRequestAlert& alert) override
    {
        if (g_parts.announce)
            g_parts.announce(alert);
    }

private:
    QPointer<QQuickItem> _host;
};

// Runs one attempt to its end, then lets it go.
QCoro::Task<void> runAttempt(PairingAttempt* attempt)
{
    // The attempt can be deleted while it is being waited for; the guard is then null and there is
    // nothing left to let go.
    QPointer<PairingAttempt> guard(attempt);
    auto running = attempt->run();
    co_await std::move(running);
    if (guard)
        guard->deleteLater();
}

} // namespace

void PairingViews::install(Installed parts)
{
    // Replaces the whole set: a part left out of `parts` becomes null or its default, not what was
    // installed before. A request host attached earlier keeps the queue and tick it was built
    // with.
    g_parts = std::move(parts);
}

PairingViews* PairingViews::create(QQmlEngine*, QJSEngine*)
{
    // The instance holds no data of its own; the methods work on `g_parts`.
    return new PairingViews;
}

QObject* PairingViews::showPairingDialog(QQuickItem* context, const QString& deviceId)
{
    if (!g_parts.ring || !g_parts.service || !context || !context->window())
        return nullptr;
    const QList<lan::DeviceInfo>& devices = g_parts.ring->state().devices;
    const auto it
        = std::find_if(devices.cbegin(), devices.cend(), [&](const lan::DeviceInfo& d) { return d.id == deviceId; });
    if (it == devices.cend()) {
        qCWarning(lcTaveloPairing).noquote() << "[Pairing] no device" << deviceId << "on the ring";
        return nullptr;
    }
    auto surface = std::make_unique<QmlWaitingSurface>(context, it->name);
    // Kept as a plain pointer because the surface itself moves into the attempt on the next line.
    QmlWaitingSurface* view = surface.get();
    auto* attempt
        = new PairingAttempt(*g_parts.ring, *g_parts.service, *it, std::move(surface), g_parts.attempt, g_parts.ring);
    (void)runAttempt(attempt);
    // `runAttempt` returns at its first wait, so the result is null unless the dialog was opened
    // by then. It lets the attempt go with deleteLater, not delete, so the attempt is not
    // destroyed before this line even when the run ended at once.
    return view->dialog();
}

void PairingViews::attachRequestHost(QQuickItem* hostItem)
{
    if (!g_parts.requests || !hostItem)
        return;
    // The host item is the parent and deletes the request host with itself. `currentLanguage` is
    // passed as a function, so it is asked again for each request shown.
    new PairingRequestHost(*g_parts.requests, std::make_unique<QmlRequestDialogs>(hostItem),
        {.tick = g_parts.countdownTick, .language = currentLanguage}, hostItem);
}

QString PairingViews::describe(const QString& deviceType, const QString& os)
{
    // A name that matches no enum value counts as unknown: a phone with an unrecognized system
    // becomes "Phone".
    return describeDevice(
        lan::enumFromName<lan::DeviceType>(deviceType.toStdString()).value_or(lan::DeviceType::unknown),
        lan::enumFromName<lan::DeviceOS>(os.toStdString()).value_or(lan::DeviceOS::unknown));
}

} // namespace tavelo::pairing
