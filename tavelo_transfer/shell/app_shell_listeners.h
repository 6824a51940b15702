#pragma once

#include "features/transfer/transfer_dashboard_state.h"
#include "shell/incoming_alert_service.h"
#include "shell/visibility_window.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo::transfer {
class TransferNotifier;
}

namespace tavelo::shell {

// Opens and closes the incoming-transfer dialogs: the QML dialog over the window, or a stand-in in tests.
class OfferDialogs {
public:
    virtual ~OfferDialogs() = default;
    // Opens the dialog of `offer`. `done` is called once when it closes: true (accept), false (decline), or nothing
    // (closed otherwise). Null when no dialog could open; `done` is then never called.
    virtual QObject* open(const lan::IncomingTransfer& offer, std::function<void(std::optional<bool>)> done) = 0;
    // Closes an open dialog; its `done` gets nothing.
    virtual void close(QObject* dialog) = 0;
};

// The shell's reactions to incoming requests, alive while the shell is on screen:
// - a new pending offer (none before, or one with another transfer id): the alert of the offer (announce) and its
//   dialog, kept by transfer id while open. A closed dialog answers only when its offer is still the pending one.
// - an offer withdrawn (a withdrawal object not seen before): its open dialog closes unanswered; the notice
//   "<sender> cancelled the transfer." in every case.
// - a pending offer replaced by another without a state in between: the dialog of the old one closes and that
//   offer is declined by its id, so its sender is not left waiting (the answer of the closed dialog would reach the
//   new offer otherwise).
// - the visible-to-everyone window ending by itself after it had an end time: the notice
//   "Visible to paired devices only again".
//
//   AppShellListeners listeners({.dialogs = &dialogs, .announce = [&](IncomingAlert a) { alerts.announce(a); },
//       .declineById = [&](const QString& id) { ... }});
//   listeners.listenTo(&transfers, &everyoneWindow);
class AppShellListeners : public QObject {
    Q_OBJECT
public:
    struct Parts {
        OfferDialogs* dialogs = nullptr;
        std::function<void(IncomingAlert)> announce;
        // Declines an offer by its transfer id through the service (an offer that was replaced).
        std::function<void(const QString& transferId)> declineById;
        // The offer pending now, and the answer to it; listenTo() sets both from the transfer holder.
        std::function<std::shared_ptr<const lan::IncomingTransfer>()> pendingOffer;
        std::function<void(bool accept)> answerPending;
    };

    explicit AppShellListeners(Parts parts, QObject* parent = nullptr);

    // Follows the transfer holder's state (and answers its pending offer) and the visibility window; either may be
    // null.
    void listenTo(transfer::TransferNotifier* transfers, EveryoneWindow* everyone);

    // The transfer ids whose dialogs are open.
    QStringList openOfferDialogs() const { return _openOfferDialogs.keys(); }

    // The reactions to one change of the transfer state or of the visibility window.
    void onTransferState(
        const transfer::TransferDashboardState& previous, const transfer::TransferDashboardState& next);
    void onEveryoneWindow(const EveryoneWindowState& previous, const EveryoneWindowState& next);

private:
    void _showIncomingDialog(const std::shared_ptr<const lan::IncomingTransfer>& offer);
    void _answer(const QString& transferId, std::optional<bool> result);

    Parts _parts;
    QHash<QString, QPointer<QObject>> _openOfferDialogs;
    EveryoneWindowState _everyoneState;
};

// OfferDialogs over the window of an item: IncomingTransferDialog of Tavelo.Transfer on the window's overlay.
class QmlOfferDialogs final : public OfferDialogs {
public:
    explicit QmlOfferDialogs(QQuickItem* context);
    QObject* open(const lan::IncomingTransfer& offer, std::function<void(std::optional<bool>)> done) override;
    void close(QObject* dialog) override;

private:
    QPointer<QQuickItem> _context;
};

// The listeners for QML, as `ShellListeners` of Tavelo.App: made over the installed registry (transfers, the
// visibility window, the service) and alerts when completed; they go with the item. Takes no space.
class ShellListeners : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ShellListeners(QQuickItem* parent = nullptr);
    ~ShellListeners() override;

    // The transfer ids whose dialogs are open (for tests).
    Q_INVOKABLE QStringList openOfferDialogs() const;

protected:
    void componentComplete() override;

private:
    std::unique_ptr<QmlOfferDialogs> _dialogs;
    std::unique_ptr<AppShellListeners> _listeners;
};

} // namespace tavelo::shell
