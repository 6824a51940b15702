#pragma once

#include "pairing_dialog.h"
#include "pairing_request_host.h"

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace tavelo::pairing {

// What a pairing dialog hands its answer to: the dialog calls give(value) once from a button (0 confirmed or
// accepted, 1 cancelled or declined); a dialog closed by its opener gives nothing.
class DialogAnswer : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    DialogAnswer(std::function<void(int)> callback, QObject* parent)
        : QObject(parent)
        , _callback(std::move(callback))
    {
    }
    Q_INVOKABLE void give(int value)
    {
        if (_callback)
            std::exchange(_callback, {})(value);
    }

private:
    std::function<void(int)> _callback;
};

// Where the pairing views reach the ring, the service and the request queue, as the QML singleton `PairingViews`
// of Tavelo.Pairing. The application (or a test) installs them before the views load:
//   PairingViews::install({.ring = &ring, .service = &service, .requests = &requests, .announce = alerts});
// The device panel's "Pair device" calls PairingViews.showPairingDialog(panel, deviceId); the root's slot
// "pairingRequestHost" holds PairingRequestHost.qml, which shows the incoming requests.
class PairingViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The code while it is not known.
    Q_PROPERTY(QString maskedCode READ maskedCode CONSTANT)
public:
    struct Installed {
        ring::DeviceRingNotifier* ring = nullptr;
        lan::TransferService* service = nullptr;
        PairingRequestNotifier* requests = nullptr;
        // The incoming-request alert (the window in the background: a system notification); nothing when empty.
        std::function<void(const PairRequestAlert&)> announce;
        PairingAttempt::Options attempt;
        std::chrono::milliseconds countdownTick{1000};
    };

    using QObject::QObject;
    static void install(Installed parts);
    static PairingViews* create(QQmlEngine*, QJSEngine*);

    static QString maskedCode() { return QStringLiteral("••••-••••-••••-••••"); }

    // Starts pairing with a device of the ring (by id) and shows the waiting dialog over the context's window.
    // Gives the dialog, or null when the device is not on the ring or the context has no window.
    Q_INVOKABLE QObject* showPairingDialog(QQuickItem* context, const QString& deviceId);
    // Makes `hostItem` the host of the incoming requests for as long as it exists.
    Q_INVOKABLE void attachRequestHost(QQuickItem* hostItem);
    // The kind line of a requester from the names of its type and system ("Android phone").
    Q_INVOKABLE static QString describe(const QString& deviceType, const QString& os);
};

} // namespace tavelo::pairing
