#pragma once

#include "services/records/models.h"

#include "widgets/row_list_model.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavelo::ring {
class DeviceRingNotifier;
}

namespace tavelo::shell {

class OpenFilesService;

// The devices that opened files can go to: those of the ring that are paired or sharing, in the ring's order.
QList<lan::DeviceInfo> sendableDevices(const QList<lan::DeviceInfo>& ringDevices);

// The send dialog's list for QML: sendableDevices of the ring's state, following it while the dialog is open. Each
// device is a row (keyed by id) with id, name, deviceType, os and status (their names).
//   SendToDeviceModel { id: model; ring: Providers.ring }   ...   model.devices
class SendToDeviceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A DeviceRingNotifier; anything else lists nothing.
    Q_PROPERTY(QObject* ring READ ring WRITE setRing NOTIFY ringChanged)
    Q_PROPERTY(QObject* devices READ devices CONSTANT)
public:
    explicit SendToDeviceModel(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    QObject* ring() const;
    void setRing(QObject* ring);
    kit::RowListModel* devices() { return &_devices; }

Q_SIGNALS:
    void ringChanged();

private:
    void _refresh();

    QPointer<ring::DeviceRingNotifier> _ring;
    QMetaObject::Connection _subscription;
    kit::RowListModel _devices{{"id", "name", "deviceType", "os", "status"}, "id", this};
};

// Files opened with the application, offered for sending: each batch of the opened-files service (and, after the
// next frame, what it buffered before this host existed) brings the window forward and opens the send dialog
// ("Send 2 items to…") over the window; a chosen device gets the paths through the device ring's holder
// (Providers.ring), announced with "Sending 2 files..." and, when it fails, "Send failed: <error>". Folders are
// sent as they are (the service sends what they hold). While the host has no window yet, a batch waits for it,
// frame by frame. As `OpenFilesOffers` of Tavelo.App, in the root's slot "openFilesHost"; the application
// installs its service and reveal step first:
//   OpenFilesOffers::install({.service = &openFiles, .reveal = [&] { (void)mainWindow.reveal(); }});
class OpenFilesOffers : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    struct Sources {
        OpenFilesService* service = nullptr;
        std::function<void()> reveal;
    };
    static void install(Sources sources);

    explicit OpenFilesOffers(QQuickItem* parent = nullptr);
    ~OpenFilesOffers() override;

    // Offers one batch: the window forward and the send dialog, then the send of the chosen device.
    Q_INVOKABLE void offer(const QStringList& paths);

protected:
    void componentComplete() override;

private:
    void _afterNextFrame(std::function<void()> step);
    void _chosen(const QStringList& paths, const QVariant& deviceId);
};

} // namespace tavelo::shell
