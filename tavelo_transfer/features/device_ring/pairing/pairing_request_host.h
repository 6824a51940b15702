#pragma once

#include "pairing_request_provider.h"

#include "shell/incoming_alert_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::pairing {

// The kind line of a requester: "macOS laptop", "Android phone", or the type word alone when the system is not
// known ("Desktop"). Fixed English in every language.
QString describeDevice(lan::DeviceType type, lan::DeviceOS os);

// The incoming-request alert of a pair request (id 1003): "Pairing request", "<name> wants to pair with this device".
using PairRequestAlert = shell::IncomingAlert;

// The seconds one request dialog shows: from what is left of the request's time when it opens, one less every
// tick; `expired` once it has gone below 1 (the dialog then declines).
class PairingRequestCountdown : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
public:
    PairingRequestCountdown(int seconds, std::chrono::milliseconds tick, QObject* parent = nullptr);
    int secondsLeft() const { return _secondsLeft; }
    void tick();

Q_SIGNALS:
    void secondsLeftChanged();
    void expired();

private:
    int _secondsLeft;
    QTimer _timer;
};

// The screen side of the request dialogs.
class PairingRequestDialogs {
public:
    virtual ~PairingRequestDialogs() = default;
    // Whether a dialog can open now (the root has its window).
    virtual bool ready() const = 0;
    // Opens the dialog of a request with its countdown; `answered` gets true (Accept) or false (Decline) when a
    // button closes it. Gives the dialog, or null when none could open.
    virtual QObject* open(
        const PairRequestRef& request, PairingRequestCountdown* countdown, std::function<void(bool)> answered)
        = 0;
    // Closes a dialog without an answer; with `withdrawnNotice`, after the notice that the request was withdrawn.
    virtual void close(QObject* dialog, bool withdrawnNotice, const QString& name) = 0;
    virtual void announce(const PairRequestAlert& alert) = 0;
};

// Shows the queue's head in a request dialog, one at a time, from its creation on:
//   PairingRequestHost host(requests, std::make_unique<MyDialogs>(), {.language = [] { return "en"; }});
// A withdrawn request's dialog closes with a notice; a request replaced by a repeat from its device (another
// code) closes without an answer and the repeat gets a dialog of its own when it reaches the head. A request
// whose time ran out while it waited is declined when it reaches the head, without a dialog. The answer names the
// request the dialog showed.
class PairingRequestHost : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds tick{1000}; // one second of a dialog's countdown
        std::function<QString()> language; // English when none
    };

    PairingRequestHost(PairingRequestNotifier& requests, std::unique_ptr<PairingRequestDialogs> dialogs,
        Options options, QObject* parent = nullptr);
    ~PairingRequestHost() override;

    // The request whose dialog is open, or null.
    PairRequestRef openRequest() const;
    PairingRequestCountdown* openCountdown() const;

private:
    struct OpenDialog {
        PairRequestRef request;
        QPointer<QObject> dialog;
        std::unique_ptr<PairingRequestCountdown> countdown;
    };
    void _onChange(const PairingRequestState& previous);
    void _withdraw(const PairRequestRef& request);
    void _closeStale();
    void _showHead();
    void _show(const PairRequestRef& request);
    void _answer(const PairRequestRef& request, bool accept);

    QPointer<PairingRequestNotifier> _requests;
    std::unique_ptr<PairingRequestDialogs> _dialogs;
    Options _options;
    QHash<QString, std::shared_ptr<OpenDialog>> _openDialogs; // by device id
    bool _showQueued = false;
};

} // namespace tavelo::pairing
