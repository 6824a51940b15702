#pragma once

#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::l10n {
class AppLocalizations;
}
namespace tavelo::lan {
class TransferService;
}
namespace tavelo::ring {
class DeviceRingNotifier;
}

namespace tavelo::pairing {

// How the user closed the waiting dialog with one of its buttons. A dialog the flow closes has no result.
enum class PairingDialogResult { confirmed, cancelled };

// What one pairing attempt shows in its waiting dialog: the code once known, and whether the other device's user
// accepted. After dispose() (the attempt is over) nothing changes any more.
class PairingDialogController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool remoteAccepted READ remoteAccepted NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
    // The code "XXXX-XXXX-XXXX-XXXX", or "" while it is not known.
    Q_PROPERTY(QString fingerprint READ fingerprintText NOTIFY changed)
public:
    using QObject::QObject;

    bool remoteAccepted() const { return _remoteAccepted; }
    bool closed() const { return _closed; }
    const std::optional<QString>& fingerprint() const { return _fingerprint; }
    QString fingerprintText() const { return _fingerprint.value_or(QString()); }

    // Stores a new code and notifies; nothing for none, the same code, or once closed.
    void setFingerprint(const std::optional<QString>& code);
    // Notifies once; nothing once closed.
    void markRemoteAccepted();
    void dispose() { _closed = true; }

Q_SIGNALS:
    void changed();

private:
    bool _remoteAccepted = false;
    bool _closed = false;
    std::optional<QString> _fingerprint;
};

// The notice that ends an attempt, by its text key ("pairingDeclinedError"); none for a silent end.
struct PairingNotice {
    enum class Kind { none, success, warning, error };
    Kind kind = Kind::none;
    QString key;
    // "[Pairing] failed with <name>: <error text>", written before an error notice.
    std::optional<QString> logLine;

    bool operator==(const PairingNotice&) const = default;
};

// The text form of a pairing failure ("Exception: Pairing cancelled", a socket error's message) and whether it
// is a socket-level failure of the connection.
QString pairingErrorText(const std::exception_ptr& error);
bool isSocketFailure(const std::exception_ptr& error);

// The notice for a failed attempt with the device `name`, from its text; the first rule that matches wins
// (case-sensitive): "cancelled" none, "declined" warning, "timed out", "closed the connection", "confirmation not
// delivered", a socket failure, anything else: errors.
PairingNotice classifyPairingFailure(const QString& errorText, bool socketFailure, const QString& name);
PairingNotice pairingSuccessNotice();
// The notice's text in a language ("Paired with Laptop").
QString pairingNoticeText(const l10n::AppLocalizations& texts, const PairingNotice& notice, const QString& name);

// The screen side of one attempt: the waiting dialog over the page that started it and the notices.
class PairingDialogSurface {
public:
    virtual ~PairingDialogSurface() = default;
    // Opens the waiting dialog for the controller; `closedByUser` gets the result when a button closes it (never
    // when close() does).
    virtual void open(
        std::shared_ptr<PairingDialogController> controller, std::function<void(PairingDialogResult)> closedByUser)
        = 0;
    // Closes the dialog without a result.
    virtual void close() = 0;
    // Whether the screen that started the attempt is still there to show a notice.
    virtual bool mounted() const = 0;
    virtual void notify(const PairingNotice& notice) = 0;
};

// One pairing started here with a discovered device, from the waiting dialog to the notice that ends it:
//   auto* attempt = new PairingAttempt(ring, service, device, std::make_unique<MySurface>());
//   co_await attempt->run();  attempt->deleteLater();
// The code is polled every 150 ms until known; the acceptance callback sets it too and enables Confirm. The
// flow closes the dialog at most once and never after the user closed it. A failure after which the device is
// paired, although it was not paired when the attempt began, ends as a success.
class PairingAttempt : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds poll{150};
    };

    PairingAttempt(ring::DeviceRingNotifier& ring, lan::TransferService& service, lan::DeviceInfo device,
        std::unique_ptr<PairingDialogSurface> surface, Options options, QObject* parent = nullptr);
    PairingAttempt(ring::DeviceRingNotifier& ring, lan::TransferService& service, lan::DeviceInfo device,
        std::unique_ptr<PairingDialogSurface> surface)
        : PairingAttempt(ring, service, std::move(device), std::move(surface), Options{})
    {
    }
    ~PairingAttempt() override;

    // The whole attempt; runs once.
    QCoro::Task<void> run();

    const std::shared_ptr<PairingDialogController>& controller() const { return _controller; }
    bool dialogOpen() const { return _dialogOpen; }
    bool polling() const { return _poll.isActive(); }

private:
    void _pollCode();
    void _closeDialog();
    void _end();

    QPointer<ring::DeviceRingNotifier> _ring;
    lan::TransferService& _service;
    lan::DeviceInfo _device;
    std::unique_ptr<PairingDialogSurface> _surface;
    std::shared_ptr<PairingDialogController> _controller = std::make_shared<PairingDialogController>();
    std::function<void()> _unregister;
    QTimer _poll;
    bool _dialogOpen = false;
    bool _cancelledByUser = false;
};

} // namespace tavelo::pairing
