/*
 * Turns batches of opened paths into a send. A batch arrives through the service's signal or from
 * its buffer, offer() opens the send dialog over the window, DialogChoice passes the answer to
 * _chosen, and a coroutine hands the paths to the device ring. The dialog's own list comes from
 * SendToDeviceModel, which follows the ring's state independently of the host. The service and the
 * reveal step sit in one static Sources, so install() has to run before a host completes; a host
 * that finds no service connects to nothing.
 */
#include "open_files_host.h"

#include "app_localizations.h"
#include "dialogs.h"
#include "features/device_ring/device_ring_notifier.h"
#include "notifications/app_notification.h"
#include "shell/incoming_alert_provider.h"
#include "shell/open_files_service.h"
#include "shell/providers.h"
#include "tavelo_shell_log.h"

#include <QQuickWindow>
#include <QVariantMap>

#include <stdexcept>

namespace tavelo::shell {

namespace {

const QUrl kSendDialog = Pages::address(Pages::SendToDeviceDialog);

// Built on the first call, so install() does not depend on the order in which static objects are
// initialised.
OpenFilesOffers::Sources& sources()
{
    static OpenFilesOffers::Sources s;
    return s;
}

// A string view need not end in a null character, so its length is passed along.
QString deviceWireName(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Looked up at each send instead of being kept, so a ring exchanged through Providers::setRing is
// picked up.
ring::DeviceRingNotifier* deviceRing()
{
    Providers* providers = Providers::installed();
    return providers ? providers->ring() : nullptr;
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first suspension. The host may be destroyed during the send,
// hence the QPointer.
QCoro::Task<void> sendOpenedFiles(QPointer<OpenFilesOffers> host, QString deviceId, QStringList paths)
{
    const auto texts = windowTexts();
    kit::AppNotification::info(texts->sendingFilesSnackbar(paths.size()));
    qCInfo(lcTaveloShell).noquote() << "[OpenFiles] sending" << paths.size() << "item(s) to" << deviceId;
    try {
        ring::DeviceRingNotifier* ring = deviceRing();
        // Throwing here leads into the catch below, so a missing ring is reported just like a
        // failed send.
        if (!ring)
            throw std::runtime_error("Bad state: the device ring is not available");
        QCoro::Task<QString> sending = ring->sendFilesToDevice(deviceId, paths);
        co_await std::move(sending);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        qCInfo(lcTaveloShell).noquote() << "[OpenFiles] send failed:" << error;
        // Once the host is gone, the failure is only logged.
        if (host)
            kit::AppNotification::error(texts->sendFailedSnackbar(error));
    }
}

// The send dialog's `finished(var)` as a callback: the chosen device's id, or nothing.
class DialogChoice final : public QObject {
    Q_OBJECT
public:
    // The dialog is the parent, so this object is deleted with it, even when no answer ever came.
    DialogChoice(QObject* dialog, std::function<void(const QVariant&)> done)
        : QObject(dialog)
        , _done(std::move(done))
    {
        // The signal is declared in QML and has no C++ member to point to, so the connection is
        // made by its text signature; a QML var arrives as a QVariant.
        connect(dialog, SIGNAL(finished(QVariant)), this, SLOT(onFinished(QVariant)));
    }

public Q_SLOTS:
    void onFinished(const QVariant& device)
    {
        // The callback is emptied before it is called, so a repeated finished() cannot start a
        // second send.
        if (auto done = std::exchange(_done, {}))
            done(device);
    }

private:
    std::function<void(const QVariant&)> _done;
};

} // namespace

QList<lan::DeviceInfo> sendableDevices(const QList<lan::DeviceInfo>& ringDevices)
{
    QList<lan::DeviceInfo> out;
    for (const lan::DeviceInfo& d : ringDevices)
        if (d.status == lan::DeviceStatus::paired || d.status == lan::DeviceStatus::sharing)
            out.append(d);
    return out;
}

QObject* SendToDeviceModel::ring() const
{
    return _ring.data();
}

void SendToDeviceModel::setRing(QObject* ring)
{
    auto* notifier = qobject_cast<ring::DeviceRingNotifier*>(ring);
    // An object of another type casts to null and is treated like no ring at all.
    if (notifier == _ring)
        return;
    // The former ring must be let go first, or its changes would keep refreshing this list. On the
    // first call the connection is empty and this does nothing.
    disconnect(_subscription);
    _ring = notifier;
    if (notifier)
        _subscription = connect(notifier, &ring::DeviceRingNotifier::stateChanged, this, &SendToDeviceModel::_refresh);
    Q_EMIT ringChanged();
    _refresh();
}

void SendToDeviceModel::_refresh()
{
    QList<QVariantMap> devices;
    if (_ring) {
        for (const lan::DeviceInfo& d : sendableDevices(_ring->state().devices))
            devices.append(QVariantMap{{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name},
                {QStringLiteral("deviceType"), deviceWireName(lan::enumName(d.deviceType))},
                {QStringLiteral("os"), deviceWireName(lan::enumName(d.os))},
                {QStringLiteral("status"), deviceWireName(lan::enumName(d.status))}});
    }
    _devices.setRows(devices);
}

void OpenFilesOffers::install(Sources s)
{
    sources() = std::move(s);
}

OpenFilesOffers::OpenFilesOffers(QQuickItem* parent)
    : QQuickItem(parent)
{
}

OpenFilesOffers::~OpenFilesOffers() = default;

void OpenFilesOffers::componentComplete()
{
    QQuickItem::componentComplete();
    OpenFilesService* service = sources().service;
    if (!service)
        return;
    // Connecting comes before emptying the buffer: from here on the service emits new batches
    // instead of storing them, so none is left behind.
    connect(service, &OpenFilesService::incoming, this, &OpenFilesOffers::offer);
    const QStringList buffered = service->takeBuffer();
    if (!buffered.isEmpty())
        _afterNextFrame([this, buffered] { offer(buffered); });
}

// Runs the step once, after a frame has been shown. Without a window it first waits for
// windowChanged and then starts over with the new window. Both connections have the host as
// context, so a destroyed host drops the step.
void OpenFilesOffers::_afterNextFrame(std::function<void()> step)
{
    QQuickWindow* win = window();
    if (!win) {
        connect(
            this, &QQuickItem::windowChanged, this,
            [this, step](QQuickWindow* w) {
                if (w)
                    _afterNextFrame(step);
            },
            Qt::SingleShotConnection);
        return;
    }
    // frameSwapped may be emitted on the render thread; the queued connection brings the step back
    // to the host's thread.
    connect(win, &QQuickWindow::frameSwapped, this, step,
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Requests a frame, since an idle window might not draw one and the step would keep waiting.
    win->update();
}

void OpenFilesOffers::offer(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (!window()) {
        _afterNextFrame([this, paths] { offer(paths); });
        return;
    }
    qCInfo(lcTaveloShell).noquote() << "[OpenFiles] offering" << paths.size() << "item(s)";
    if (sources().reveal)
        sources().reveal();
    QObject* dialog = openDialogOver(this, kSendDialog, {{QStringLiteral("count"), int(paths.size())}});
    if (!dialog) {
        qCWarning(lcTaveloShell).noquote() << "[OpenFiles] the send dialog did not open";
        return;
    }
    QPointer<OpenFilesOffers> self(this);
    // The dialog owns the helper and can outlast the host, so the callback checks the host before
    // using it.
    new DialogChoice(dialog, [self, paths](const QVariant& deviceId) {
        if (self)
            self->_chosen(paths, deviceId);
    });
}

void OpenFilesOffers::_chosen(const QStringList& paths, const QVariant& deviceId)
{
    // Only a real string counts as a choice; a null or undefined result becomes an empty id and
    // ends the offer.
    const QString id = deviceId.typeId() == QMetaType::QString ? deviceId.toString() : QString();
    if (id.isEmpty()) {
        qCInfo(lcTaveloShell).noquote() << "[OpenFiles] no device chosen";
        return;
    }
    (void)sendOpenedFiles(this, id, paths);
}

} // namespace tavelo::shell

#include "open_files_host.moc"
