/*
 * Turns state changes of the transfer and visibility holders into dialogs, alerts and notices.
 * AppShellListeners compares the previous state with the next one, opens a dialog for a new offer
 * and remembers it by transfer id, and closes it when the offer is replaced or withdrawn. A
 * dialog's result comes back through DialogAnswer to _answer, which passes it on if that offer is
 * still pending. QmlOfferDialogs does the work on the QML side, and ShellListeners connects
 * everything to the installed providers once its item is complete.
 */
#include "app_shell_listeners.h"

#include "app_localizations.h"
#include "dialogs.h"
#include "features/transfer/transfer_notifier.h"
#include "format_utils.h"
#include "notifications/app_notification.h"
#include "services/records/decline_reasons.h"
#include "services/transfer_service.h"
#include "shell/incoming_alert_provider.h"
#include "shell/providers.h"
#include "tavelo_shell_log.h"

#include <QQuickWindow>

namespace tavelo::shell {

namespace {

const QUrl kIncomingDialog = Pages::address(Pages::IncomingTransferDialog);

// Answers the pending offer; a failure is logged (the holder keeps its state as it was).
QCoro::Task<void> answerPending(QPointer<transfer::TransferNotifier> transfers, bool accept)
{
    try {
        // The caller has just checked the pointer, and it is used here before the first
        // suspension; nothing touches it after the await.
        if (accept) {
            QCoro::Task<void> accepting = transfers->acceptIncoming();
            co_await std::move(accepting);
        } else {
            QCoro::Task<void> declining = transfers->declineIncoming();
            co_await std::move(declining);
        }
    } catch (const std::exception& e) {
        qCWarning(lcTaveloShell).noquote() << "[IncomingAlert] answer failed:" << QString::fromUtf8(e.what());
    }
}

// The id is taken by value so that the coroutine still has it for the log after the await.
// Exceptions end here because the caller discards the task and could not receive them.
QCoro::Task<void> declineTransfer(lan::TransferService* service, QString transferId)
{
    try {
        QCoro::Task<void> declining = service->declineTransfer(transferId);
        co_await std::move(declining);
    } catch (const std::exception& e) {
        qCWarning(lcTaveloShell).noquote()
            << "[IncomingAlert] decline of" << transferId << "failed:" << QString::fromUtf8(e.what());
    }
}

// The dialog's `finished(var)` as a callback: a bool is the answer, anything else (undefined) none.
class DialogAnswer final : public QObject {
    Q_OBJECT
public:
    // The dialog is the parent, so this object lives as long as the dialog does and needs no other
    // owner.
    DialogAnswer(QObject* dialog, std::function<void(std::optional<bool>)> done)
        : QObject(dialog)
        , _done(std::move(done))
    {
        // The signal is declared in QML and has no C++ member to point to, so it is connected by
        // its signature text.
        connect(dialog, SIGNAL(finished(QVariant)), this, SLOT(onFinished(QVariant)));
    }

public Q_SLOTS:
    void onFinished(const QVariant& result)
    {
        // The callback is taken out before it is called, so a dialog that reports twice is
        // answered once.
        auto done = std::exchange(_done, {});
        if (!done)
            return;
        // The type is compared rather than converted, since a conversion would turn an undefined
        // result into a plain false.
        if (result.typeId() == QMetaType::Bool)
            done(result.toBool());
        else
            done(std::nullopt);
    }

private:
    std::function<void(std::optional<bool>)> _done;
};

} // namespace

AppShellListeners::AppShellListeners(Parts parts, QObject* parent)
    : QObject(parent)
    , _parts(std::move(parts))
{
}

// Either holder may be null, and its part is then not connected. Connecting the transfer holder
// replaces the pendingOffer and answerPending callbacks given in the parts.
void AppShellListeners::listenTo(transfer::TransferNotifier* transfers, EveryoneWindow* everyone)
{
    if (transfers) {
        QPointer<transfer::TransferNotifier> holder(transfers);
        // The callbacks outlive this call and may outlive the holder, so they watch it: once it is
        // gone there is no pending offer and an answer does nothing.
        _parts.pendingOffer = [holder]() -> std::shared_ptr<const lan::IncomingTransfer> {
            return holder ? holder->state().pendingIncoming : nullptr;
        };
        _parts.answerPending = [holder](bool accept) {
            if (holder)
                (void)answerPending(holder, accept);
        };
        // A plain pointer is enough here, because the signal comes from that very object.
        connect(transfers, &transfer::TransferNotifier::stateChanged, this,
            [this, transfers](
                const transfer::TransferDashboardState& previous) { onTransferState(previous, transfers->state()); });
        connect(transfers, &transfer::TransferNotifier::receiveRefused, this,
            [this](const QString& sender, const QString& reason) {
                // The reasons the engine gives in words of its own are told in the user's language; the others
                // name the download folder and what the system said of it.
                const auto texts = windowTexts();
                const QString shown = reason == lan::kDeclineNoFreeSpace ? texts->incomingTransferNoFreeSpace()
                    : reason == lan::kDeclineNameTooLong                 ? texts->incomingTransferNameTooLong()
                                                                         : reason;
                kit::AppNotification::error(texts->incomingTransferRefused(sender, shown));
            });
    }
    if (everyone) {
        // The signal carries no previous state, so a copy is kept; the first change is compared
        // with the state at the time of connecting.
        _everyoneState = everyone->state();
        connect(everyone, &EveryoneWindow::stateChanged, this, [this, everyone] {
            const EveryoneWindowState previous = std::exchange(_everyoneState, everyone->state());
            onEveryoneWindow(previous, _everyoneState);
        });
    }
}

void AppShellListeners::onTransferState(
    const transfer::TransferDashboardState& previous, const transfer::TransferDashboardState& next)
{
    const auto& before = previous.pendingIncoming;
    const auto& now = next.pendingIncoming;
    // Compared with the previous state so that a withdrawal still present in later states is told
    // once.
    const bool newWithdrawal = next.withdrawnIncoming && next.withdrawnIncoming != previous.withdrawnIncoming;

    // Replaced: the old offer was neither withdrawn (that is below) nor answered (its dialog would be closed).
    if (before && now && before->transferId != now->transferId
        && !(newWithdrawal && next.withdrawnIncoming->transferId == before->transferId)) {
        // When offer B takes the place of A, the dialog of A leaves the table, closes, and A is
        // declined by its id. The ordinary answer path acts on the pending offer, which is B by
        // now, and would decline the wrong one.
        const QPointer<QObject> dialog = _openOfferDialogs.take(before->transferId);
        if (dialog) {
            qCDebug(lcTaveloShell).noquote() << "[IncomingAlert] offer" << before->transferId << "replaced; declined";
            _parts.dialogs->close(dialog);
            if (_parts.declineById)
                _parts.declineById(before->transferId);
        }
    }

    // Ids are compared, not pointers, so a state change that keeps the same offer neither
    // announces it nor opens its dialog again.
    if (now && (!before || before->transferId != now->transferId)) {
        if (_parts.announce) {
            const auto texts = windowTexts();
            _parts.announce(IncomingAlert::forTransfer(
                *texts, int(now->files.size()), now->senderName, format::formatFileSize(now->totalSize)));
        }
        // The alert above does not depend on the dialog: an offer that already has one open is
        // announced but gets no second dialog.
        if (!_openOfferDialogs.value(now->transferId))
            _showIncomingDialog(now);
    }

    if (newWithdrawal) {
        const auto& withdrawn = next.withdrawnIncoming;
        const QPointer<QObject> dialog = _openOfferDialogs.take(withdrawn->transferId);
        if (dialog && _parts.dialogs)
            _parts.dialogs->close(dialog);
        // The sender's withdrawal is told even when no dialog was open for the offer.
        kit::AppNotification::info(windowTexts()->incomingTransferWithdrawn(withdrawn->senderName));
    }
}

void AppShellListeners::onEveryoneWindow(const EveryoneWindowState& previous, const EveryoneWindowState& next)
{
    // Expiry is told only if the previous state had an end time, that is, if a timed window was
    // really running.
    if (next.justExpired && previous.expiresAt)
        kit::AppNotification::info(windowTexts()->visibilityWindowClosed());
}

void AppShellListeners::_showIncomingDialog(const std::shared_ptr<const lan::IncomingTransfer>& offer)
{
    if (!_parts.dialogs)
        return;
    const QString id = offer->transferId;
    QPointer<AppShellListeners> self(this);
    // The dialog can finish after this object is gone, hence the guarded pointer. The id is copied
    // so that the callback need not hold the offer.
    QObject* dialog = _parts.dialogs->open(*offer, [self, id](std::optional<bool> result) {
        if (self)
            self->_answer(id, result);
    });
    // The offer stays pending and unanswered in this case, and no table entry is made for it.
    if (!dialog) {
        qCWarning(lcTaveloShell).noquote() << "[IncomingAlert] the dialog of offer" << id << "did not open";
        return;
    }
    _openOfferDialogs.insert(id, dialog);
}

void AppShellListeners::_answer(const QString& transferId, std::optional<bool> result)
{
    // The entry goes before the answer is given: answering can change the state, and
    // onTransferState takes an offer that still has an entry for an unanswered one.
    _openOfferDialogs.remove(transferId);
    // Only the offer that is still pending is answered; a withdrawn, answered or replaced one gets nothing.
    const auto pending = _parts.pendingOffer ? _parts.pendingOffer() : nullptr;
    if (!pending || pending->transferId != transferId || !_parts.answerPending)
        return;
    // A dialog that closes without a choice counts as a decline.
    _parts.answerPending(result.value_or(false));
}

QmlOfferDialogs::QmlOfferDialogs(QQuickItem* context)
    : _context(context)
{
}

// When no dialog could be made, the result is null and done is never called.
QObject* QmlOfferDialogs::open(const lan::IncomingTransfer& offer, std::function<void(std::optional<bool>)> done)
{
    const QVariantMap value = transfer::offerToVariant(offer);
    QObject* dialog = openDialogOver(_context, kIncomingDialog, {{QStringLiteral("offer"), value}});
    if (!dialog)
        return nullptr;
    // Set again once made: the dialog's own initial value of `offer` is applied when its creation completes.
    dialog->setProperty("offer", value);
    new DialogAnswer(dialog, std::move(done));
    return dialog;
}

void QmlOfferDialogs::close(QObject* dialog)
{
    if (dialog)
        QMetaObject::invokeMethod(dialog, "close");
}

ShellListeners::ShellListeners(QQuickItem* parent)
    : QQuickItem(parent)
{
}

ShellListeners::~ShellListeners() = default;

QStringList ShellListeners::openOfferDialogs() const
{
    return _listeners ? _listeners->openOfferDialogs() : QStringList();
}

// Setting up waits for this moment because the item serves as the context over which dialogs open.
// Without installed providers the item stays idle, and openOfferDialogs gives an empty list.
void ShellListeners::componentComplete()
{
    QQuickItem::componentComplete();
    Providers* providers = Providers::installed();
    if (!providers)
        return;
    auto* service = providers->service();
    // The listeners get a plain pointer to this object, so it is made first and must outlive their
    // use of it.
    _dialogs = std::make_unique<QmlOfferDialogs>(this);
    _listeners = std::make_unique<AppShellListeners>(AppShellListeners::Parts{
        .dialogs = _dialogs.get(),
        .announce =
            [](IncomingAlert alert) {
                // Looked up on each alert, so a provider installed later is found, and without one
                // the alert is dropped.
                if (IncomingAlertProvider* alerts = IncomingAlertProvider::installed())
                    alerts->announce(std::move(alert));
            },
        .declineById =
            [service = QPointer<lan::TransferService>(service)](const QString& transferId) {
                // The service is watched, not owned; once it is gone, a replaced offer is no
                // longer declined.
                if (service)
                    (void)declineTransfer(service, transferId);
            },
    });
    // This comes last because it completes the parts with the callbacks for the pending offer and
    // starts the signals.
    _listeners->listenTo(providers->transfers(), providers->everyoneWindow());
}

} // namespace tavelo::shell

#include "app_shell_listeners.moc"
