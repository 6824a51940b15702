#pragma once

#include "platform/clock.h"
#include "services/transfers/transfer_paths.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavelo::http {
class HttpRequest;
class HttpResponse;
class HttpServer;
} // namespace tavelo::http

namespace tavelo::lan {

class LinkShareAnswer;

// One download waiting for the user's confirmation.
struct LinkShareRequest {
    QString clientAddress; // empty when unknown
    QString fileName; // the shown name
    qint64 size = 0;
};

// A link share: a small HTTPS server on the LAN address that offers picked files to any web browser under a URL with
// a secret token ("https://<address>:<port>/<token>/"). The list page links every file; with a PIN set, every request
// must carry it as the query parameter "pin" (five wrong ones within 300 s lock the client's address out, its page
// saying until when, and after
// kMaxWrongPinsInAll wrong ones from anywhere the share takes no PIN at all: `pinBudgetSpent`); every download waits
// for `confirm`. The server stops by itself after its lifetime. TLS 1.2 is limited to ECDHE key exchange with AEAD
// ciphers (TLS 1.3 as the configuration allows); no page or file may be cached, sniffed or named as a referrer.
class LinkShareServer : public QObject {
    Q_OBJECT
public:
    // Limits and durations.
    static constexpr std::chrono::milliseconds kLifetime{1'800'000};
    static constexpr std::chrono::milliseconds kConfirmTimeout{60'000};
    static constexpr qint64 kWrongPinWindowMs = 300'000;
    static constexpr int kMaxWrongPins = 5;
    // Wrong PINs from all addresses together over the share's life; past them every PIN is refused (429), the right
    // one too, so that many addresses cannot share out the guessing. A new share starts afresh.
    static constexpr int kMaxWrongPinsInAll = 20;
    static constexpr qint64 kReadBlockBytes = 1024 * 1024;
    // Connections one browser's address may hold, of the HTTP layer's 64 in all.
    static constexpr int kMaxConnectionsPerAddress = 16;

    // Answers one download: true allows it. Set by the share dialog while it is open.
    using Confirm = std::function<QCoro::Task<bool>(LinkShareRequest)>;

    LinkShareServer(QHostAddress bindAddress, QSslConfiguration tls, QList<SendPath> files,
        const Clock& clock = SystemClock::instance(), QObject* parent = nullptr);
    ~LinkShareServer() override;

    // Binds on the address (a port the system chooses) and starts serving; gives the URL. Throws TransferException
    // when the bind fails, StateError on a server that was started before.
    QCoro::Task<QString> start();
    // Stops serving and cuts open connections; any number of times.
    QCoro::Task<void> stop();
    // The URL while the server runs.
    std::optional<QString> url() const;
    bool isStopped() const { return _stopped; }
    // True once kMaxWrongPinsInAll wrong PINs came: no PIN is taken any more.
    bool pinBudgetSpent() const { return _wrongPinsInAll >= kMaxWrongPinsInAll; }

    const QList<SendPath>& files() const { return _files; }
    std::optional<QString> pin;
    Confirm confirm;

    // A fresh six-digit PIN, uniformly from 100000 to 999999.
    static QString newPin();

    // Tests shorten these.
    void setLifetime(std::chrono::milliseconds lifetime) { _lifetime = lifetime; }
    void setConfirmTimeout(std::chrono::milliseconds timeout) { _confirmTimeout = timeout; }
    const QString& tokenForTesting() const { return _token; }

    // The page helpers, as the pages use them.
    static QString sizeText(qint64 bytes);
    static QString escapeHtml(const QString& text);
    // "attachment; filename=\"<last part of the name in ASCII>\"; filename*=UTF-8''<the same, percent-encoded>".
    static QByteArray contentDisposition(const QString& shownName);
    // A name as the list page shows it: bidirectional controls (which could make it read reversed) written as
    // "[U+202E]", then HTML-escaped.
    static QString shownNameHtml(const QString& name);
    // The configuration as the server uses it: its TLS 1.2 ciphers limited to ECDHE with AEAD.
    static QSslConfiguration restrictedTls(QSslConfiguration tls);

Q_SIGNALS:
    // Emitted once, when the server stops.
    void done();
    // Emitted once, when the last wrong PIN of the budget came.
    void pinBudgetSpentChanged();

private:
    QCoro::Task<void> _handle(http::HttpRequest& request, http::HttpResponse& response);
    QCoro::Task<void> _send(http::HttpResponse& response, QString client, int index);
    QCoro::Task<bool> _ask(LinkShareRequest request);
    QByteArray _listPage() const;
    static QByteArray _pinPage(bool wrong);
    static QCoro::Task<void> _page(http::HttpResponse& response, const QByteArray& body, int status = 200);
    static QCoro::Task<void> _status(http::HttpResponse& response, int code);
    // 429 to a PIN, with the share's page saying why: the client's address is held back (and until when), or the
    // link takes no PIN any more.
    QCoro::Task<void> _tooManyPins(http::HttpResponse& response, const QString& client) const;
    void _countWrongPin(const QString& client);
    bool _locked(const QString& client);
    // When a locked client's wrong PINs within the window become fewer than kMaxWrongPins (clock milliseconds).
    qint64 _lockedUntilMs(const QString& client) const;
    static QString _randomToken();

    QList<SendPath> _files;
    QSslConfiguration _tls;
    QHostAddress _bindAddress;
    const Clock& _clock;
    std::chrono::milliseconds _lifetime = kLifetime;
    std::chrono::milliseconds _confirmTimeout = kConfirmTimeout;
    QString _token;
    QHash<QString, QList<qint64>> _wrongPins; // client address -> times (ms) of its wrong PINs
    int _wrongPinsInAll = 0;
    std::unique_ptr<http::HttpServer> _server;
    std::unique_ptr<QTimer> _lifetimeTimer;
    std::vector<std::shared_ptr<LinkShareAnswer>> _pending;
    bool _started = false;
    bool _stopped = false;
};

} // namespace tavelo::lan
