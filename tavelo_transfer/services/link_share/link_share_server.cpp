#include "link_share_server.h"

#include "services/connections/address_text.h"

#include "http/http_server.h"
#include "platform/openssl_util.h"
#include "platform/visible_controls.h"
#include "services/connections/transfer_io_pool.h"
#include "services/records/errors.h"
#include "services/security/protocol_security.h"
#include "tavelo_lan_link_share_log.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavelo::lan {

namespace {

const QByteArray kFrame = QByteArrayLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><title>Tavelo Transfer</title><style>body{font-family:system-ui,sans-serif;margin:24px;"
    "max-width:640px}a{display:block;padding:12px 0;border-bottom:1px solid #ddd}small{color:#666}input,button{"
    "font-size:20px;padding:8px}</style></head><body>");
const QByteArray kFrameEnd = QByteArrayLiteral("</body></html>");

// An open file of a download, closed with this object.
struct OpenFile {
    int fd = -1;
    struct stat st { };
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Whether the file on disk still has the size and modification time it had when it was opened.
    bool unchanged() const
    {
        struct stat now { };
        return ::fstat(fd, &now) == 0 && now.st_size == st.st_size && now.st_mtim.tv_sec == st.st_mtim.tv_sec
            && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec && now.st_ino == st.st_ino;
    }
};

// One block of a shared file as a read job left it: empty when the file changed since it was confirmed, ended early
// or could not be read.
QByteArray readBlock(const std::shared_ptr<OpenFile>& open, qint64 want)
{
    QByteArray buffer(qsizetype(want), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < want) {
        const ssize_t got = ::read(open->fd, buffer.data() + filled, size_t(want - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        filled += got;
    }
    if (!open->unchanged())
        return {};
    return buffer;
}

bool allDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A PIN as typed: the share dialog shows it in groups ("257 113"), so the spaces and dashes that a user may copy
// with it are taken out before it is compared ("+" too: a form sends a space as "+").
QString typedPin(const QString& given)
{
    QString digits;
    digits.reserve(given.size());
    for (const QChar c : given) {
        const char16_t u = c.unicode();
        const bool separator = c.isSpace() || u == u'-' || u == u'+' || (u >= 0x2010 && u <= 0x2015) || u == 0x2212;
        if (!separator)
            digits += c;
    }
    return digits;
}

QString clientAddress(const QHostAddress& peer)
{
    if (peer.isNull())
        return {};
    return addressText(peer);
}

} // namespace

// One download's confirmation: answered by `confirm`, by the time-out or by stop().
class LinkShareAnswer : public QObject {
    Q_OBJECT
public:
    std::optional<bool> value;
    void answer(bool yes)
    {
        if (value)
            return;
        value = yes;
        Q_EMIT answered();
    }
Q_SIGNALS:
    void answered();
};

LinkShareServer::LinkShareServer(
    QHostAddress bindAddress, QSslConfiguration tls, QList<SendPath> files, const Clock& clock, QObject* parent)
    : QObject(parent)
    , _files(std::move(files))
    , _tls(std::move(tls))
    , _bindAddress(std::move(bindAddress))
    , _clock(clock)
    , _token(_randomToken())
{
}

LinkShareServer::~LinkShareServer()
{
    // Connections first: a download whose confirmation is answered below then finds its connection cut.
    if (_server)
        _server->close();
    for (const auto& pending : std::exchange(_pending, {}))
        pending->answer(false);
}

QString LinkShareServer::_randomToken()
{
    return QString::fromLatin1(
        secureRandomBytes(16).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString LinkShareServer::newPin()
{
    // Rejection sampling keeps every PIN equally likely.
    constexpr quint32 kRange = 900'000;
    constexpr quint32 kLimit = (0xFFFFFFFFu / kRange) * kRange;
    for (;;) {
        const QByteArray bytes = secureRandomBytes(4);
        quint32 value = 0;
        std::memcpy(&value, bytes.constData(), sizeof value);
        if (value < kLimit)
            return QString::number(100'000 + value % kRange);
    }
}

std::optional<QString> LinkShareServer::url() const
{
    if (!_server || !_server->isListening())
        return std::nullopt;
    QString host = _bindAddress.toString();
    if (_bindAddress.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return QStringLiteral("https://%1:%2/%3/").arg(host).arg(_server->serverPort()).arg(_token);
}

QCoro::Task<QString> LinkShareServer::start()
{
    if (_started)
        throw StateError(QStringLiteral("The link share was already started"));
    _started = true;
    // One block queued for the connection's TLS thread while the next is read.
    http::HttpServerOptions options;
    options.writeHighWaterBytes = kReadBlockBytes;
    options.maxConnectionsPerAddress = kMaxConnectionsPerAddress;
    _server = std::make_unique<http::HttpServer>(
        [this](http::HttpRequest& request, http::HttpResponse& response) { return _handle(request, response); },
        options);
    if (!_server->listen(_bindAddress, 0, restrictedTls(_tls))) {
        const QString error = _server->errorString();
        _server.reset();
        throw TransferException(error);
    }
    _lifetimeTimer = std::make_unique<QTimer>();
    _lifetimeTimer->setSingleShot(true);
    connect(_lifetimeTimer.get(), &QTimer::timeout, this, [this] { stop(); });
    _lifetimeTimer->start(_lifetime);
    qCInfo(lcTaveloLanLinkShare).noquote()
        << QStringLiteral("[LinkShare] sharing %1 file(s) on port %2").arg(_files.size()).arg(_server->serverPort());
    co_return *url();
}

QCoro::Task<void> LinkShareServer::stop()
{
    if (_lifetimeTimer)
        _lifetimeTimer->stop();
    if (auto server = std::move(_server)) {
        server->close();
        server.release()->deleteLater(); // a handler of it may be on the stack
    }
    for (const auto& pending : std::exchange(_pending, {}))
        pending->answer(false);
    if (!_stopped) {
        _stopped = true;
        qCInfo(lcTaveloLanLinkShare).noquote() << "[LinkShare] stopped";
        Q_EMIT done();
    }
    co_return;
}

QCoro::Task<void> LinkShareServer::_handle(http::HttpRequest& request, http::HttpResponse& response)
{
    // On every answer: the link, PIN and files stay out of caches and referrers, and a file is never taken for a page.
    response.addHeader("Cache-Control", "no-store");
    response.addHeader("Referrer-Policy", "no-referrer");
    response.addHeader("X-Content-Type-Options", "nosniff");
    if (request.method() != "GET")
        co_return co_await _status(response, 404);

    const QByteArray path = request.path();
    if (!path.startsWith('/'))
        co_return co_await _status(response, 404);
    QList<QByteArray> segments = path.mid(1).split('/');
    if (path == "/")
        segments.clear();
    if (segments.isEmpty())
        co_return co_await _status(response, 404);
    // Every difference is looked at before deciding, so the time taken does not tell where the token differs.
    const QByteArray first = QByteArray::fromPercentEncoding(segments.first());
    if (!ProtocolSecurity::constantTimeEquals(first, _token.toLatin1()))
        co_return co_await _status(response, 404);

    // "/<token>" would resolve the page's relative links next to the token: send the browser to "/<token>/".
    if (segments.size() == 1) {
        QByteArray location = '/' + _token.toLatin1() + '/';
        if (!request.query().isEmpty())
            location += '?' + request.query();
        response.addHeader("Location", location);
        co_return co_await _status(response, 301);
    }

    const QString client = clientAddress(request.peerAddress());
    if (const std::optional<QString> expected = pin) {
        const QUrlQuery query(QString::fromUtf8(request.query()));
        std::optional<QString> given;
        // A field left empty (or holding only separators) is no PIN and costs none.
        if (query.hasQueryItem(QStringLiteral("pin")))
            given = typedPin(query.queryItemValue(QStringLiteral("pin"), QUrl::FullyDecoded));
        if (given && given->isEmpty())
            given.reset();
        if (_locked(client) || pinBudgetSpent())
            co_return co_await _tooManyPins(response, client);
        if (!given || !ProtocolSecurity::constantTimeEquals(given->toUtf8(), expected->toUtf8())) {
            if (given)
                _countWrongPin(client);
            if (_locked(client) || pinBudgetSpent())
                co_return co_await _tooManyPins(response, client);
            co_return co_await _page(response, _pinPage(given.has_value()));
        }
    }

    QStringList rest;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        if (!segments[i].isEmpty())
            rest.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segments[i])));
    }
    if (rest.isEmpty())
        co_return co_await _page(response, _listPage());
    if (rest.size() == 2 && rest[0] == u"f" && allDigits(rest[1]) && rest[1].size() <= 9) {
        const int index = rest[1].toInt();
        if (index < _files.size())
            co_return co_await _send(response, client, index);
    }
    co_await _status(response, 404);
}

QCoro::Task<void> LinkShareServer::_send(http::HttpResponse& response, QString client, int index)
{
    const SendPath file = _files.at(index);
    // Opened before asking, so that what the user confirms (the size) is what is sent; a FIFO or folder put in the
    // file's place is not served.
    // Shared with the read jobs: one still running when the download goes keeps the file open until it ends.
    auto open = std::make_shared<OpenFile>();
    open->fd = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (open->fd < 0 || ::fstat(open->fd, &open->st) != 0 || !S_ISREG(open->st.st_mode))
        co_return co_await _status(response, 404);
    const qint64 length = open->st.st_size;
    if (!confirm)
        co_return co_await _status(response, 403);

    QPointer<LinkShareServer> self(this);
    auto asking = _ask(LinkShareRequest{client, file.relativeName, length});
    const bool allowed = co_await std::move(asking);
    if (!self || !allowed)
        co_return co_await _status(response, 403);

    response.addHeader("Content-Type", "application/octet-stream");
    response.addHeader("content-disposition", contentDisposition(file.relativeName));
    co_await response.begin(200, length);
    // The file is read on the pool, one block ahead of the one being written.
    qint64 toRead = length;
    const auto startRead = [&] {
        const qint64 want = std::min(kReadBlockBytes, toRead);
        toRead -= want;
        return QtConcurrent::run(&transferIoPool(), [open, want] { return readBlock(open, want); });
    };
    QFuture<QByteArray> next;
    if (toRead > 0)
        next = startRead();
    qint64 remaining = length;
    while (remaining > 0) {
        QByteArray chunk = co_await next;
        // A file that shrank, grew or was rewritten since it was confirmed: the client gets a cut body, never a
        // complete-looking mix of two versions.
        if (chunk.isEmpty()) {
            qCWarning(lcTaveloLanLinkShare).noquote()
                << "[LinkShare] download cut: the shared file changed or cannot be read";
            response.abort();
            co_return;
        }
        remaining -= chunk.size();
        if (toRead > 0)
            next = startRead();
        // Handed over whole: the connection's TLS thread encrypts it while the next block is read.
        co_await response.write(std::move(chunk));
    }
}

QCoro::Task<bool> LinkShareServer::_ask(LinkShareRequest request)
{
    auto pending = std::make_shared<LinkShareAnswer>();
    _pending.push_back(pending);
    // The dialog's answer reaches `pending` whenever it comes; a late one finds the wait over and changes nothing.
    [](QCoro::Task<bool> answering, std::shared_ptr<LinkShareAnswer> target) -> QCoro::Task<void> {
        bool yes = false;
        try {
            yes = co_await std::move(answering);
        } catch (const std::exception& e) {
            qCWarning(lcTaveloLanLinkShare).noquote() << "[LinkShare] confirmation failed:" << e.what();
        }
        target->answer(yes);
    }(confirm(std::move(request)), pending);

    if (!pending->value) {
        QPointer<LinkShareServer> self(this);
        auto waiting = qCoro(pending.get(), &LinkShareAnswer::answered, _confirmTimeout);
        co_await std::move(waiting);
        if (!self)
            co_return false;
    }
    std::erase(_pending, pending);
    co_return pending->value.value_or(false);
}

QByteArray LinkShareServer::_listPage() const
{
    QString q;
    if (pin)
        q = QStringLiteral("?pin=") + QString::fromLatin1(QUrl::toPercentEncoding(*pin));
    QString body
        = QStringLiteral("<h2>Tavelo Transfer</h2><p>Each download is confirmed on the computer sharing it.</p>");
    for (qsizetype i = 0; i < _files.size(); ++i) {
        const QFileInfo info(_files[i].path);
        const qint64 size = info.exists() ? info.size() : 0;
        body += QStringLiteral("<a href=\"f/%1%2\">%3 <small>%4</small></a>")
                    .arg(i)
                    .arg(q, shownNameHtml(_files[i].relativeName), sizeText(size));
    }
    return body.toUtf8();
}

QByteArray LinkShareServer::_pinPage(bool wrong)
{
    QByteArray body = "<h2>Tavelo Transfer</h2><p>Type the PIN shown on the computer sharing these files.</p>";
    if (wrong)
        body += "<p><b>Wrong PIN.</b></p>";
    // The PIN may be typed as the dialog shows it, with its separators; the page takes them out before sending.
    body += "<form method=\"get\" "
            "onsubmit=\"this.pin.value=this.pin.value.replace(/[\\s\\u2010-\\u2015\\u2212-]/g,'')\">"
            "<input name=\"pin\" inputmode=\"numeric\" autocomplete=\"one-time-code\" maxlength=\"16\" autofocus> "
            "<button>OK</button></form>";
    return body;
}

QCoro::Task<void> LinkShareServer::_page(http::HttpResponse& response, const QByteArray& body, int status)
{
    co_await response.send(status, kFrame + body + kFrameEnd, "text/html; charset=utf-8");
}

QCoro::Task<void> LinkShareServer::_status(http::HttpResponse& response, int code)
{
    // A refusal (no token, no such file, no PIN any more) ends the connection: nothing stays open for a client
    // without the link, nor may it try again on the same connection.
    if (code >= 400)
        response.closeAfter();
    co_await response.send(code);
}

QCoro::Task<void> LinkShareServer::_tooManyPins(http::HttpResponse& response, const QString& client) const
{
    // The browser shows why, and what can be done, rather than a bare error.
    QByteArray body = "<h2>Tavelo Transfer</h2>";
    if (pinBudgetSpent()) {
        body += "<p>Too many wrong PINs were typed for this link, so it no longer accepts any.</p><p>Ask the sender to "
                "share again.</p>";
    } else {
        constexpr qint64 kMinuteMs = 60'000;
        const qint64 minutes
            = std::max<qint64>(1, (_lockedUntilMs(client) - _clock.nowMs() + kMinuteMs - 1) / kMinuteMs);
        body += "<p>Too many wrong PINs were typed from this device, so the link accepts no PIN from it for now.</p>"
                "<p>Try again in "
            + QByteArray::number(minutes) + (minutes == 1 ? " minute.</p>" : " minutes.</p>");
    }
    response.closeAfter();
    co_await _page(response, body, 429);
}

void LinkShareServer::_countWrongPin(const QString& client)
{
    _wrongPins[client].append(_clock.nowMs());
    if (++_wrongPinsInAll == kMaxWrongPinsInAll) {
        qCWarning(lcTaveloLanLinkShare).noquote()
            << QStringLiteral("[LinkShare] %1 wrong PINs: the link takes no PIN any more").arg(kMaxWrongPinsInAll);
        Q_EMIT pinBudgetSpentChanged();
    }
}

bool LinkShareServer::_locked(const QString& client)
{
    const auto it = _wrongPins.find(client);
    if (it == _wrongPins.end())
        return false;
    const qint64 now = _clock.nowMs();
    it->removeIf([now](qint64 t) { return now - t > kWrongPinWindowMs; });
    if (it->isEmpty()) {
        _wrongPins.erase(it);
        return false;
    }
    return it->size() >= kMaxWrongPins;
}

qint64 LinkShareServer::_lockedUntilMs(const QString& client) const
{
    QList<qint64> times = _wrongPins.value(client);
    if (times.size() < kMaxWrongPins)
        return _clock.nowMs();
    std::sort(times.begin(), times.end());
    return times.at(times.size() - kMaxWrongPins) + kWrongPinWindowMs;
}

QString LinkShareServer::sizeText(qint64 bytes)
{
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', unit == 0 ? 0 : 1).arg(QLatin1String(kUnits[unit]));
}

QString LinkShareServer::escapeHtml(const QString& text)
{
    // Names stand in element text and could stand in an attribute: quotes are written as entities too.
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

QString LinkShareServer::shownNameHtml(const QString& name)
{
    return escapeHtml(withVisibleControls(name));
}

QSslConfiguration LinkShareServer::restrictedTls(QSslConfiguration tls)
{
    QList<QSslCipher> ciphers;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        if (cipher.protocol() == QSsl::TlsV1_3) {
            ciphers.append(cipher);
            continue;
        }
        const QString name = cipher.name();
        const bool aead = name.contains(QLatin1String("GCM")) || name.contains(QLatin1String("CHACHA20"));
        if (cipher.protocol() == QSsl::TlsV1_2 && name.startsWith(QLatin1String("ECDHE-")) && aead)
            ciphers.append(cipher);
    }
    tls.setCiphers(ciphers);
    return tls;
}

QByteArray LinkShareServer::contentDisposition(const QString& shownName)
{
    const QString last = shownName.section(u'/', -1);
    // For clients that do not read filename*: printable ASCII, quotes and backslashes escaped, anything else "_".
    QByteArray plain;
    for (const QChar c : last) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f) {
            if (!c.isLowSurrogate()) // one "_" for a character outside the BMP
                plain += '_';
            continue;
        }
        if (c == u'"' || c == u'\\')
            plain += '\\';
        plain += char(c.unicode());
    }
    // The characters an extended value keeps as they are (letters, digits and ! # $ & + - . ^ _ ` | ~); the
    // apostrophe and everything else percent-encoded.
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + QUrl::toPercentEncoding(last, "!#$&+^`|");
}

} // namespace tavelo::lan

#include "link_share_server.moc"
