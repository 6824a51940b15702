/*
 * Keeps one update controller alive over the current portalUrl and turns its state into maps and
 * actions for QML. The controller is made on first use by _make; a changed address makes
 * _onSettingsChanged tear it down, build a successor and announce it. _maybeStart passes the
 * controller to the starter once startWhenLoaded has armed it, the settings are loaded and an
 * address is set. Operations run as detached coroutines that log their own failures, and objects
 * that may vanish during a wait are held through guarded pointers.
 */
#include "features/app_update/app_update_providers.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "app_update/domain/install_context.h"
#include "app_update/presentation/update_dialog_presenter.h"
#include "app_update/presentation/update_view_models.h"
#include "features/app_settings/app_settings.h"
#include "features/app_update/update_labels_factory.h"
#include "platform/clock.h"
#include "platform/desktop_notifications.h"
#include "platform/url_opener.h"
#include "shell/folder_picker.h"

#include <qcoro/qcorosignal.h>

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <stdexcept>
#include <utility>

namespace tavelo::app_update {

namespace {

void logError(const QString& what, std::exception_ptr error)
{
    logAppUpdate(QStringLiteral("error"), what + kit::describeUpdateError(error), QStringLiteral("AppUpdate"));
}

// Awaits an operation of the controller; a failure is logged.
template <typename T> QCoro::Task<void> logFailure(QCoro::Task<T> running, QString failure)
{
    try {
        co_await std::move(running);
    } catch (...) {
        logError(failure, std::current_exception());
    }
}

// Runs an operation of the controller on its own (not awaited).
template <typename T> void runDetached(QCoro::Task<T> task, QString failure)
{
    auto running = logFailure(std::move(task), std::move(failure));
}

// Hands the folder dialog's answer to the awaiting coroutine.
class FolderAnswer final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void answer(const QString& path)
    {
        // Only the first answer is passed on. pickUpdateFolder relies on this: its slot writes to
        // locals of the coroutine, which are gone once that has returned.
        if (std::exchange(_answered, true))
            return;
        Q_EMIT answered(path);
    }

Q_SIGNALS:
    void answered(const QString& path);

private:
    bool _answered = false;
};

} // namespace

// Start-up values stand in until the controller has initialised. A build number of " 42 " gives
// 42, while "1.2" does not parse and gives 0.
kit::AppUpdateState updateCardState(const kit::AppUpdateState& state, bool initialized,
    const std::optional<QString>& startupVersion, const std::optional<QString>& startupBuildNumber)
{
    if (initialized)
        return state;
    bool ok = false;
    const int build = startupBuildNumber ? startupBuildNumber->trimmed().toInt(&ok, 10) : 0;
    return state.copyWith(
        {.currentVersion = startupVersion.value_or(QStringLiteral("unknown")), .currentBuildNumber = ok ? build : 0});
}

// The answer travels from the picker's JavaScript callback through the relay's signal into this
// coroutine. Failing to show a dialog raises an error for the awaiting caller, while an empty path
// counts as a cancel and gives no value.
QCoro::Task<std::optional<QString>> pickUpdateFolder(
    shell::FolderPicker* picker, QPointer<QQuickItem> context, QString dialogTitle, QString initialDirectory)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!picker || !engine || !context->window())
        throw std::runtime_error("no folder dialog can be shown here");
    // The picker is the relay's parent, so the relay cannot outlive it; the explicit C++ ownership
    // keeps the QML garbage collector from deleting it during the wait.
    QPointer<FolderAnswer> relay = new FolderAnswer(picker);
    QQmlEngine::setObjectOwnership(relay, QQmlEngine::CppOwnership);
    // A function for the picker's callback that passes the path on to the relay.
    QJSValue forward
        = engine->evaluate(QStringLiteral("(function (relay) { return function (path) { relay.answer(path) } })"));
    QJSValue done = forward.call({engine->newQObject(relay)});
    QString path;
    bool gotPath = false;
    // Connected before pick() so that an answer given during that call is caught; waiting for the
    // signal afterwards would miss it.
    QObject::connect(relay.data(), &FolderAnswer::answered, relay.data(), [&path, &gotPath](const QString& p) {
        path = p;
        gotPath = true;
    });
    picker->pick(context, dialogTitle, initialDirectory, done);
    if (!gotPath && relay) {
        // A timeout of -1 waits without limit, since the user may leave the dialog open for as
        // long as they like.
        auto waiting = qCoro(relay.data(), &FolderAnswer::answered, std::chrono::milliseconds{-1});
        const std::optional<QString> answered = co_await std::move(waiting);
        path = answered.value_or(QString());
    }
    if (relay)
        relay->deleteLater();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

AppUpdateProviders::AppUpdateProviders(Options options, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
{
    if (!_options.controllerOptions.logger)
        _options.controllerOptions.logger = logAppUpdate;
    if (!_options.makeDependencies) {
        // Captures the store itself and not this object, so the factory holds its own share of the
        // store.
        _options.makeDependencies = [store = _options.store](const QString& portalUrl) {
            return buildAppUpdateDependencies(portalUrl, store);
        };
    }
    if (_options.notifications)
        _notificationService = std::make_shared<kit::UpdateNotificationService>(_options.notifications, _options.store);
    if (_options.settings)
        connect(
            _options.settings, &shell::SettingsNotifier::stateChanged, this, &AppUpdateProviders::_onSettingsChanged);
    if (_options.texts)
        connect(_options.texts, &l10n::AppLocalizationsQml::languageChanged, this, [this] {
            // The controller is still the same one, but presenters take their labels when they are
            // made. Raising the revision lets bindings that call presenterFor make one in the new
            // language.
            ++_revision;
            Q_EMIT controllerChanged();
            Q_EMIT viewsChanged();
        });
}

AppUpdateProviders::~AppUpdateProviders()
{
    // The controller is deleted here, before its service closes. Left to QObject's child clean-up,
    // it would be destroyed after the members of this class.
    if (_controller) {
        _controller->dispose();
        delete _controller.data();
    }
    if (_dependencies.dispose)
        _dependencies.dispose();
}

// Creates the controller when there is none, so merely reading the bar or the card from QML can
// build the dependencies.
kit::AppUpdateController* AppUpdateProviders::controller()
{
    if (!_controller)
        _make();
    return _controller;
}

void AppUpdateProviders::_make()
{
    const QString portalUrl = _options.settings ? _options.settings->state().portalUrl : QString();
    _portalUrl = portalUrl;
    _dependencies = _options.makeDependencies(portalUrl);
    _controller = new kit::AppUpdateController(
        _dependencies.backend, _dependencies.preferences, _dependencies.revealer, _options.controllerOptions, this);
    connect(_controller, &kit::AppUpdateController::stateChanged, this, &AppUpdateProviders::viewsChanged);
    // A replacement controller is followed at once if a notification host is present; otherwise
    // hostNotifications attaches it later.
    if (_notifier && _notificationHost)
        _notifier->attach(_controller);
}

// Runs for any change of the settings, so the address is compared first. Without a controller
// there is nothing to replace: the first use reads the current address anyway.
void AppUpdateProviders::_onSettingsChanged()
{
    const QString portalUrl = _options.settings->state().portalUrl;
    if (_controller && _portalUrl != portalUrl) {
        // The old controller stops, its service's client closes, and a new one over the new address takes its place.
        QPointer<kit::AppUpdateController> old = _controller;
        // Taking the function out leaves an empty one behind, so the destructor cannot run the
        // same dispose again.
        const std::function<void()> dispose = std::exchange(_dependencies.dispose, {});
        if (_notifier)
            _notifier->detach();
        old->dispose();
        if (dispose)
            dispose();
        // Deletion waits for the event loop, because code further up the call stack may still be
        // using the old controller.
        old->deleteLater();
        _controller = nullptr;
        _make();
        ++_revision;
        Q_EMIT controllerChanged();
        Q_EMIT viewsChanged();
    }
    _maybeStart();
}

void AppUpdateProviders::startWhenLoaded()
{
    _startArmed = true;
    _maybeStart();
}

// May be called any number of times: the starter ignores the controller it started last, so
// unrelated settings changes do not start it again.
void AppUpdateProviders::_maybeStart()
{
    if (!_startArmed || !_options.settings || !_options.settings->state().isLoaded)
        return;
    if (!hasUpdateAddress(_options.settings->state().portalUrl)) {
        // The flag is never reset, so the message appears at most once in this object's life.
        if (!std::exchange(_toldNoAddress, true))
            logAppUpdate(
                QStringLiteral("info"), QStringLiteral("no update address: no checks"), QStringLiteral("AppUpdate"));
        return;
    }
    _starter.onController(controller());
}

bool AppUpdateProviders::hasSource() const
{
    return _options.settings && hasUpdateAddress(_options.settings->state().portalUrl);
}

kit::UpdateLabels AppUpdateProviders::labels() const
{
    return buildTransferUpdateLabels(
        _options.texts ? _options.texts->texts() : l10n::lookupAppLocalizations(QStringLiteral("en")));
}

QVariantMap AppUpdateProviders::bar()
{
    kit::AppUpdateController* c = controller();
    const kit::UpdatePrompt prompt = c->prompt();
    return kit::updateBarModel(prompt, labels(), prompt.hasInstaller()).toVariant();
}

QVariantMap AppUpdateProviders::card()
{
    kit::AppUpdateController* c = controller();
    const QDateTime now = _options.clock ? _options.clock->now().toLocalTime() : QDateTime::currentDateTime();
    const kit::AppUpdateState state
        = updateCardState(c->state(), c->initialized(), _options.startupVersion, _options.startupBuildNumber);
    // The controller reads the stored switch as it initialises; until then the card shows the stored value too.
    const bool autoCheck
        = c->initialized() || !_dependencies.preferences ? c->autoCheck() : _dependencies.preferences->readAutoCheck();
    QVariantMap model = kit::updateSettingsCardModel(state, labels(), autoCheck, now).toVariant();
    // A copy whose updates the system manages keeps the ordinary model, even when no address is
    // set.
    if (!hasSource() && !state.updatesManagedBySystem) {
        // No update server: no controls and no error, only where this copy's updates come from.
        const auto texts
            = _options.texts ? _options.texts->texts() : l10n::lookupAppLocalizations(QStringLiteral("en"));
        const kit::InstallKind kind = kit::InstallContext::current().kind();
        // Copies installed from a deb or rpm package get their own message.
        const bool packaged = kind == kit::InstallKind::linuxDeb || kind == kit::InstallKind::linuxRpm;
        model.insert(QStringLiteral("noSource"), true);
        model.insert(QStringLiteral("noSourceTitle"), texts->updateNoSourceTitle());
        model.insert(QStringLiteral("noSourceMessage"),
            packaged ? texts->updateNoSourcePackageMessage() : texts->updateNoSourceMessage());
    }
    return model;
}

void AppUpdateProviders::later()
{
    controller()->postpone();
}

void AppUpdateProviders::cancelDownload()
{
    controller()->cancelDownload();
}

void AppUpdateProviders::showInFolder()
{
    runDetached(controller()->showInFolder(), QStringLiteral("Show in folder failed: "));
}

void AppUpdateProviders::retry()
{
    runDetached(controller()->retry(), QStringLiteral("Retry failed: "));
}

void AppUpdateProviders::setAutoCheck(bool on)
{
    runDetached(controller()->setAutoCheck(on), QStringLiteral("Automatic checks could not be changed: "));
}

void AppUpdateProviders::openDownloadPage()
{
    const QUrl url = downloadPageUrl(_options.settings ? _options.settings->state().portalUrl : QString());
    if (_options.urlOpener && !url.isEmpty())
        _options.urlOpener->open(url);
}

// Each call makes a new presenter, owned by context and bound to the controller and labels of that
// moment. Callers need a fresh one when revision changes.
QObject* AppUpdateProviders::presenterFor(QQuickItem* context)
{
    QPointer<QQuickItem> where(context);
    shell::FolderPicker* picker = _options.folderPicker;
    // Guarded pointers let the presenter outlive the picker or the item; pickUpdateFolder then
    // sees null and raises its error.
    kit::UpdateFolderPicker pick
        = [picker = QPointer<shell::FolderPicker>(picker), where](QString title, QString initial) {
              return pickUpdateFolder(picker, where, std::move(title), std::move(initial));
          };
    QPointer<UrlOpener> opener(_options.urlOpener);
    auto* presenter = new kit::UpdateDialogPresenter(
        controller(), labels(),
        [opener](const QUrl& url) {
            if (opener)
                opener->open(url);
        },
        std::move(pick), context);
    QQmlEngine::setObjectOwnership(presenter, QQmlEngine::CppOwnership);
    return presenter;
}

void AppUpdateProviders::hostNotifications(QQuickItem* host, const QJSValue& then)
{
    _notificationHost = host;
    if (!_notifier && _notificationService) {
        QPointer<QQuickItem> where(host);
        // The focus check finishes without suspending, so it reads its captured pointer while the
        // closure still exists. A co_await placed before that read would need the pointer copied
        // into the coroutine first.
        _notifier = new UpdateNotificationController(
            _notificationService, [this] { return labels(); },
            [where]() -> QCoro::Task<bool> {
                // A host gone meanwhile drops the notification (it counts as focused).
                co_return !where || !where->window() || where->window()->isActive();
            },
            this);
    }
    // Without a notification service there is nothing to initialise, so the callback runs straight
    // away.
    if (!_notifier) {
        if (then.isCallable())
            QJSValue(then).call();
        return;
    }
    _notifier->attach(controller());
    // Runs on by itself; it holds only guarded pointers.
    auto initializing = _initializeNotifications(host, then);
}

QCoro::Task<void> AppUpdateProviders::_initializeNotifications(QPointer<QQuickItem> host, QJSValue then)
{
    // This object may be destroyed while initialisation is awaited. What is needed is therefore
    // copied to locals beforehand, and self is tested before going on.
    QPointer<AppUpdateProviders> self(this);
    std::function<void()> reveal = _options.reveal;
    const QPointer<UpdateNotificationController> notifier = _notifier;
    try {
        if (notifier) {
            auto step = notifier->initialize(std::move(reveal));
            co_await std::move(step);
        }
    } catch (...) {
        logError(QStringLiteral("Update notifications failed to start: "), std::current_exception());
    }
    // Reached after a failure as well, since the error was only logged; the callback is skipped
    // just when this object or the host is gone.
    if (!self || !host)
        co_return;
    logAppUpdate(QStringLiteral("info"), QStringLiteral("Update notifications ready"), QStringLiteral("AppUpdate"));
    if (then.isCallable())
        then.call();
}

void AppUpdateProviders::releaseNotifications(QQuickItem* host)
{
    // A late release from an earlier host is ignored, so it cannot cut off the host that has taken
    // its place.
    if (host != _notificationHost)
        return;
    if (_notifier)
        _notifier->detach();
    _notificationHost = nullptr;
}

} // namespace tavelo::app_update

#include "app_update_providers.moc"
