#pragma once

#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace tavelo::lan {
class TransferService;
} // namespace tavelo::lan

namespace tavelo::ring {

// What the device ring shows of the LAN, replaced whole on every change. It has no value equality on purpose:
// every replacement is news to the listeners.
struct DeviceRingState {
    QList<lan::DeviceInfo> devices; // the service's list as last published, in its order
    std::optional<lan::DeviceInfo> selectedDevice;
    bool isListening = false; // discovery runs
    bool isScanning = false; // a scan countdown runs
    int scanSecondsRemaining = 0;
    std::optional<lan::DeviceInfo> localDevice;
    std::optional<QString> errorMessage;

    struct Changes {
        std::optional<QList<lan::DeviceInfo>> devices;
        std::optional<lan::DeviceInfo> selectedDevice;
        std::optional<bool> isListening;
        std::optional<bool> isScanning;
        std::optional<int> scanSecondsRemaining;
        std::optional<lan::DeviceInfo> localDevice;
        std::optional<QString> errorMessage;
        // These win over a selectedDevice / errorMessage given in the same call.
        bool clearSelectedDevice = false;
        bool clearError = false;
    };
    DeviceRingState copyWith(const Changes& c) const;
};

// The one holder behind the device ring: the service's device list with the user's selection, whether discovery
// runs, the 15-second scan countdown, this computer's own record, and the callbacks with which a pairing started
// here waits for the peer's acceptance. Every failure becomes `errorMessage` ("Failed to start scan: ...");
// only a failed send is also passed on to the caller.
//
//   DeviceRingNotifier ring(service);
//   connect(&ring, &DeviceRingNotifier::stateChanged, view, [&] { show(ring.state()); });
//   co_await ring.startDiscovery();          // listening, and a fresh countdown from 15
//
// Lives as long as the application; destroying it stops both timers, drops the subscriptions and the callbacks.
class DeviceRingNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isListening READ isListening NOTIFY stateChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY stateChanged)
    Q_PROPERTY(int scanSecondsRemaining READ scanSecondsRemaining NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
public:
    static constexpr int kScanSeconds = 15;

    struct Options {
        std::chrono::milliseconds scanTick{1000}; // one second of the countdown
        std::chrono::milliseconds localDeviceCheck{5000};
    };

    explicit DeviceRingNotifier(lan::TransferService& service, Options options, QObject* parent = nullptr);
    explicit DeviceRingNotifier(lan::TransferService& service, QObject* parent = nullptr)
        : DeviceRingNotifier(service, Options{}, parent)
    {
    }
    ~DeviceRingNotifier() override;

    const DeviceRingState& state() const { return _state; }
    bool isListening() const { return _state.isListening; }
    bool isScanning() const { return _state.isScanning; }
    int scanSecondsRemaining() const { return _state.scanSecondsRemaining; }
    QString errorMessage() const { return _state.errorMessage.value_or(QString()); }

    // Copies the service's local device, starts discovery (a no-op in the service when it runs already) and
    // starts a fresh countdown. When discovery does not run afterwards (no socket could be bound), the ring
    // reads not listening with an error instead.
    QCoro::Task<void> startDiscovery();
    // Asks the service for 15 seconds of announcements and restarts the countdown.
    QCoro::Task<void> startScan();
    // Ends the countdown and the announcements; discovery keeps listening.
    void stopScan();
    // A device selects it, none clears the selection.
    void selectDevice(const std::optional<lan::DeviceInfo>& device);
    // Forgets a pairing; the device stays listed (the service lists it again as discovered). A failure is kept as
    // the error ("Remove failed: ...") and given back as that text; none when the pairing is gone.
    QCoro::Task<std::optional<QString>> removePairedDevice(QString deviceId);
    // The transfer's id; a failure is stored and raised again.
    QCoro::Task<QString> sendFilesToDevice(QString deviceId, QStringList paths);
    // Reads this computer's record again (after a rename).
    void refreshLocalDevice();

    // Pairing started here. pairDevice gives the pairing code once the pairing is stored; a failure is stored as
    // "Pairing failed: <error>" and raised again.
    QCoro::Task<QString> pairDevice(QString deviceId);
    // Calls `callback` once when the device accepts a pairing started here (replacing an earlier one for that
    // device). The returned function unregisters it, but only while this very callback is the registered one.
    std::function<void()> registerRemoteAcceptedCallback(const QString& deviceId, std::function<void()> callback);
    // The user's answer after the peer accepted, and the code of a pending pairing (none before the request left).
    QCoro::Task<void> confirmInitiatorPairing(QString deviceId);
    QCoro::Task<void> cancelInitiatorPairing(QString deviceId);
    std::optional<QString> pendingPairFingerprint(const QString& deviceId) const;

    bool isCountingDown() const { return _scanTimer.isActive(); }

Q_SIGNALS:
    // After every replacement of the state.
    void stateChanged();

private:
    void _init();
    void _update(const DeviceRingState::Changes& changes);
    void _onDevices(const QList<lan::DeviceInfo>& devices);
    void _onRemoteAccepted(const QString& deviceId);
    void _checkLocalDevice();
    void _startScanCountdown();
    void _scanTick();

    lan::TransferService& _service;
    Options _options;
    DeviceRingState _state;
    QTimer _scanTimer;
    QTimer _localDeviceTimer;
    QHash<QString, std::function<void()>> _remoteAcceptedCallbacks;
    quint64 _nextCallbackToken = 0;
    QHash<QString, quint64> _callbackTokens;
};

} // namespace tavelo::ring
