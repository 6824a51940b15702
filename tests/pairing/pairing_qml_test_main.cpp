// Runs the Quick Tests of the pairing dialogs (qml/tst_*.qml) against the App's registry over fakes (AppProviders)
// with the ring's holder and the request queue over the same recording service; the pairing call is held, so the
// waiting dialog stays open until the test ends it.
#include "app_providers.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/pairing/pairing_request_provider.h"
#include "features/device_ring/pairing/pairing_views.h"
#include "quick_test_main.h"
#include "run_task.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_PairingPlugin)

using namespace tavelo;

namespace {

class Fixture final : public QObject {
    Q_OBJECT
public:
    Fixture()
    {
        app.service.held.insert(QStringLiteral("pairDevice"));
        pairing::PairingViews::install({.ring = &ring, .service = &app.service, .requests = &requests});
        test::drainEvents(); // the ring subscribes
        Q_EMIT app.service.discoveredDevicesChanged({lan::DeviceInfo{.id = QStringLiteral("dev-l"),
            .name = QStringLiteral("Laptop"),
            .deviceType = lan::DeviceType::laptop,
            .os = lan::DeviceOS::macos}});
    }

    // The peer has sent its code and accepted.
    Q_INVOKABLE void acceptRemote(const QString& code)
    {
        app.service.pendingFingerprints.insert(QStringLiteral("dev-l"), code);
        Q_EMIT app.service.initiatorRemoteAccepted(QStringLiteral("dev-l"));
    }
    // Ends the held pairing call with a failure ("Pairing cancelled").
    Q_INVOKABLE void endPairing()
    {
        while (const auto call = app.service.pendingCall(QStringLiteral("pairDevice"))) {
            app.service.pairError = std::make_exception_ptr(std::runtime_error("Pairing cancelled"));
            call->resolve();
        }
    }
    Q_INVOKABLE void arrive(const QString& deviceId, const QString& name, int requestId, const QString& code)
    {
        Q_EMIT app.service.incomingPairRequest(lan::IncomingPairRequest{.deviceId = deviceId,
            .name = name,
            .deviceType = lan::DeviceType::phone,
            .os = lan::DeviceOS::android,
            .code = code,
            .requestId = static_cast<quint64>(requestId)});
    }
    Q_INVOKABLE void withdraw(const QString& deviceId) { Q_EMIT app.service.pairRequestWithdrawn(deviceId); }
    Q_INVOKABLE QStringList serviceCalls() const { return app.service.transferCallLines(); }
    // The dialog of that name over the item's window, or null.
    Q_INVOKABLE QObject* dialogOver(QQuickItem* item, const QString& name) const
    {
        if (!item || !item->window())
            return nullptr;
        const auto all = item->window()->contentItem()->findChildren<QObject*>(name);
        for (QObject* o : all)
            if (o->property("visible").toBool())
                return o;
        return nullptr;
    }

    test::AppProviders app;
    ring::DeviceRingNotifier ring{app.service};
    pairing::PairingRequestNotifier requests{app.service, app.wall};
};

} // namespace

int main(int argc, char** argv)
{
    return test::runQuickTests<Fixture>(argc, argv, "pairing_qml");
}

#include "pairing_qml_test_main.moc"
