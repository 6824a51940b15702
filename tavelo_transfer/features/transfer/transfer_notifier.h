#pragma once

#include "features/transfer/active_transfer_summary.h"
#include "features/transfer/transfer_dashboard_state.h"
#include "services/records/transfer_record.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

namespace tavelo::lan {
class TransferService;
class TransferProgressStream;
} // namespace tavelo::lan

namespace tavelo::transfer {

// The active-transfer summary for QML (Providers.transferSummary): the fields of ActiveTransferSummary, with the
// phase and the direction by name ("send", "receive", "" for none). `changed` comes only when the value changes;
// `revision` counts the changes, for bindings that pass the object to a function.
class TransferSummaryModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString direction READ direction NOTIFY changed)
    Q_PROPERTY(QString peerName READ peerName NOTIFY changed)
public:
    using QObject::QObject;

    const ActiveTransferSummary& value() const { return _value; }
    void setValue(const ActiveTransferSummary& value);
    int revision() const { return _revision; }

    int count() const { return _value.count; }
    double progress() const { return _value.progress; }
    int percent() const { return _value.percent(); }
    double speed() const { return double(_value.speed); }
    QString phase() const { return phaseName(_value.phase); }
    QString direction() const;
    QString peerName() const { return _value.peerName.value_or(QString()); }

Q_SIGNALS:
    void changed();

private:
    ActiveTransferSummary _value;
    int _revision = 0;
};

// The one holder of live transfers: the service's active-transfer table (read again every 2 s and on every
// change event), the latest progress event of each transfer it follows, the offers that wait for an answer and
// the last withdrawn one. Its state is replaced whole; stateChanged carries the state it replaced.
//
//   TransferNotifier transfers(service);          // subscribes once the event loop runs
//   connect(&transfers, &TransferNotifier::stateChanged, ...);
//   co_await transfers.acceptIncoming();
//
// Offers queue in arrival order and `pendingIncoming` is the oldest unanswered one. Answering or withdrawing it
// publishes a state without a pending offer and then, as a second replacement, the next one, so a reader that
// opens a dialog whenever a pending offer appears opens one per offer. Accepting and declining act on the offer
// that was pending when called; their failures, and those of cancelTransfer and sendFiles, reach the caller with
// nothing changed after the failing call. Reading the table and subscribing never fail: errors there keep what
// was known.
class TransferNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavelo::transfer::TransferDashboardState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QObject* summary READ summaryModel CONSTANT)
public:
    struct Options {
        // How often the active-transfer table is read again without a change event.
        std::chrono::milliseconds refreshInterval{2000};
    };

    explicit TransferNotifier(lan::TransferService& service, Options options, QObject* parent = nullptr);
    explicit TransferNotifier(lan::TransferService& service, QObject* parent = nullptr)
        : TransferNotifier(service, Options{}, parent)
    {
    }
    ~TransferNotifier() override;

    const TransferDashboardState& state() const { return _state; }
    ActiveTransferSummary activeTransferSummary() const { return _summary->value(); }
    TransferSummaryModel* summaryModel() const { return _summary; }
    // The offers behind the pending one, oldest first.
    const QList<std::shared_ptr<const lan::IncomingTransfer>>& queuedOffers() const { return _queued; }
    // The ids whose progress streams are followed.
    QStringList followedTransfers() const { return _progress.keys(); }

    // Accepts the pending offer, follows its progress, removes it and reads the table again. Nothing without one.
    QCoro::Task<void> acceptIncoming();
    // Declines the pending offer and removes it. Nothing without one.
    QCoro::Task<void> declineIncoming();
    // Cancels a transfer, stops following it and reads the table again.
    QCoro::Task<void> cancelTransfer(QString transferId);

    struct SendAgainResult {
        QStringList missing; // source paths that are gone, in order
        bool sent = false; // whether the remaining paths were offered
    };
    // Sends a history record's source paths that still exist to its device again.
    QCoro::Task<SendAgainResult> sendAgain(lan::TransferRecord record);

    // The handler of the service's withdrawn offers.
    void offerWithdrawn(const QString& transferId);

Q_SIGNALS:
    // After every replacement of the state; `previous` is the state it replaced.
    void stateChanged(const tavelo::transfer::TransferDashboardState& previous);
    // When the summary of the active transfers takes another value.
    void activeTransferSummaryChanged();
    // Files offered by `senderName` were declined because they cannot be written here; `reason` names the folder.
    void receiveRefused(const QString& senderName, const QString& reason);

private:
    struct Subscription {
        std::shared_ptr<lan::TransferProgressStream> stream;
        QMetaObject::Connection connection;
    };

    void _init();
    void _onIncoming(const lan::IncomingTransfer& offer);
    QCoro::Task<void> _refreshActive();
    void _subscribeProgress(const QString& transferId);
    void _unsubscribe(const QString& transferId);
    void _onProgress(const QString& transferId, const lan::TransferProgress& progress);
    // Removes one offer by id: when it is the pending one, publishes the state without it (with `withdrawn` set
    // when given) and then the next queued offer as pending.
    void _removeOffer(const QString& transferId, bool withdrawn);
    void _publish(TransferDashboardState next);

    lan::TransferService& _service;
    Options _options;
    TransferDashboardState _state;
    QList<std::shared_ptr<const lan::IncomingTransfer>> _queued;
    QHash<QString, Subscription> _progress;
    QTimer _timer;
    TransferSummaryModel* _summary;
};

} // namespace tavelo::transfer
