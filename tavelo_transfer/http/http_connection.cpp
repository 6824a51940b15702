#include "http/http_connection.h"

#include "tavelo_http_log.h"

#include "http/request_parser.h"
#include "http/tls_pipe.h"

#include <boost/beast/http/status.hpp>

#include <qcoro/qcoroiodevice.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

namespace tavelo::http {

// One line or more per connection: off unless asked for in a release build, where a flood would fill the log.
#ifdef NDEBUG
Q_LOGGING_CATEGORY(lcTaveloHttpConnection, "tavelo.http.connection", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcTaveloHttpConnection, "tavelo.http.connection", QtDebugMsg)
#endif

namespace {

// Before closing, the connection reads and discards what the client still sends, so that closing does not reset the
// connection before the client has read the answer; this long at most in all, and this much at most.
constexpr std::chrono::milliseconds kLingerTimeout{2000};
constexpr qint64 kMaxLingerBytes = 1024 * 1024;
// The rest of a body that the handler left unread after a successful answer is read and discarded, to keep the
// connection, when it is at most this large and comes within this time; otherwise the connection closes after the
// answer. After a refusal (4xx, 5xx) it always closes: a client without credentials holds nothing open.
constexpr qint64 kMaxDrainBytes = 64 * 1024;
constexpr std::chrono::milliseconds kDrainTimeout{2000};

// The three fields every answer carries: nothing is cached or passed on as a referrer, nothing is taken for a page.
constexpr std::pair<const char*, const char*> kEveryAnswer[] = {
    {"Cache-Control", "no-store"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Content-Type-Options", "nosniff"},
};

QByteArray reasonPhrase(int status)
{
    const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    if (reason.starts_with('<')) // "<unknown-status>"
        return {};
    return QByteArray(reason.data(), qsizetype(reason.size()));
}

// What is left of a finite deadline, at least a millisecond.
std::chrono::milliseconds timeLeft(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 1));
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Suspends the connection's one running coroutine until a socket event, a wake-up or the time-out.
struct HttpConnection::IoWait {
    HttpConnection* connection;
    std::chrono::milliseconds timeout;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        if (connection->m_waiter)
            throw std::logic_error("an HTTP connection serves one read or write at a time");
        connection->m_waiter = handle;
        connection->m_timedOut = false;
        connection->m_timer.start(timeout);
    }
    void await_resume() const noexcept { }
};

HttpConnection::HttpConnection(QTcpSocket* socket, const HttpServerOptions& options, HttpHandler handler)
    : m_socket(socket)
    , m_tls(qobject_cast<QSslSocket*>(socket))
    , m_peer(socket->peerAddress())
    , m_options(options)
    , m_handler(std::move(handler))
{
    m_socket->setParent(this);
    // Qt stops reading from the network while this much is unread, so a fast uploader waits for the handler.
    m_socket->setReadBufferSize(kIoBlockBytes);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        resumeWaiter();
    });
    connect(m_socket, &QIODevice::readyRead, this, &HttpConnection::postWake);
    connect(m_socket, &QIODevice::bytesWritten, this, &HttpConnection::postWake);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpConnection::postWake);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        m_socketFailed = true;
        postWake();
    });
    if (m_tls) {
        connect(m_tls, &QSslSocket::encrypted, this, &HttpConnection::postWake);
        // The socket reads the client's handshake bytes itself (nothing stays available to read): our first
        // handshake bytes going out tell that the client spoke.
        connect(m_tls, &QSslSocket::encryptedBytesWritten, this, [this] {
            m_heard = true;
            postWake();
        });
    }
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::moveToPipe()
{
    if (m_pipe || m_cut || m_socket->state() != QAbstractSocket::ConnectedState || !m_tls->isEncrypted())
        return;
    QSslSocket* socket = m_tls;
    socket->disconnect(this);
    socket->setParent(nullptr);
    m_socket = nullptr;
    m_tls = nullptr;
    m_pipe = new TlsPipe(socket, this);
    connect(m_pipe, &TlsPipe::received, this, &HttpConnection::onPiped);
    connect(m_pipe, &TlsPipe::progressed, this, &HttpConnection::postWake);
    connect(m_pipe, &TlsPipe::closed, this, &HttpConnection::postWake);
}

// The client's bytes wait here for the parser; while a block's worth waits, the socket stops reading.
void HttpConnection::onPiped(const QByteArray& bytes)
{
    m_piped += bytes;
    if (m_piped.size() >= kIoBlockBytes && !m_pipePaused) {
        m_pipePaused = true;
        m_pipe->pauseReading(kIoBlockBytes);
    }
    postWake();
}

void HttpConnection::send(const QByteArray& bytes)
{
    if (!m_pipe)
        m_socket->write(bytes);
    else if (bytes.isDetached())
        m_pipe->write(bytes);
    else // it may be raw data whose storage its owner reuses once this returns
        m_pipe->write(QByteArray(bytes.constData(), bytes.size()));
}

void HttpConnection::postWake()
{
    // Resumed from the event loop, never inside a socket call or signal emission of our own.
    if (m_wakePosted)
        return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            resumeWaiter();
        },
        Qt::QueuedConnection);
}

void HttpConnection::resumeWaiter()
{
    m_timer.stop();
    if (auto handle = std::exchange(m_waiter, nullptr))
        handle.resume();
}

HttpConnection::IoWait HttpConnection::waitIo(std::chrono::milliseconds timeout)
{
    return IoWait{this, timeout};
}

bool HttpConnection::busy() const
{
    return m_busy || (m_answered && queuedBytes() > 0);
}

bool HttpConnection::connected() const
{
    if (m_cut)
        return false;
    return m_pipe ? m_pipe->isOpen() : m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::abort()
{
    if (m_cut)
        return;
    m_cut = true;
    m_ending = true;
    if (m_pipe)
        m_pipe->abort();
    else
        m_socket->abort();
    postWake();
}

void HttpConnection::fail(const char* why)
{
    abort();
    throw HttpConnectionError(why);
}

qint64 HttpConnection::queuedBytes() const
{
    if (m_pipe)
        return m_pipe->queuedBytes();
    return m_socket->bytesToWrite() + (m_tls ? m_tls->encryptedBytesToWrite() : 0);
}

QCoro::Task<void> HttpConnection::serve(std::shared_ptr<HttpConnection> self)
{
    try {
        if (self->m_tls && !co_await self->handshake())
            throw HttpConnectionError("TLS handshake failed or not finished in time");
        co_await self->serveRequests();
        co_await self->closeGracefully();
    } catch (const std::exception& e) {
        qCDebug(lcTaveloHttpConnection) << "connection ended:" << e.what();
    }
    self->abort();
    Q_EMIT self->finished();
    // Released from the event loop: this coroutine may have been resumed by one of the connection's own signals.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [keep = std::move(self)] {}, Qt::QueuedConnection);
}

QCoro::Task<bool> HttpConnection::handshake()
{
    const QDeadlineTimer deadline(m_options.handshakeTimeout);
    m_tls->startServerEncryption();
    while (!m_tls->isEncrypted()) {
        if (m_socketFailed || !connected() || deadline.hasExpired())
            co_return false;
        co_await waitIo(timeLeft(deadline));
    }
    m_heard = true;
    // Resumed from the event loop, not inside a signal of the socket.
    moveToPipe();
    co_return connected();
}

QCoro::Task<void> HttpConnection::serveRequests()
{
    while (!m_ending) {
        m_busy = false;
        m_parser = std::make_unique<RequestParser>(m_body, m_options.maxHeaderBytes, m_options.maxBodyBytes);
        m_body.clear();
        m_parseError = 0;
        m_continueSent = false;
        m_responseStarted = false;
        m_announced = m_sent = 0;
        m_bodyDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
        if (!co_await readHead())
            co_return;
        m_busy = true;

        HttpRequest request(*this);
        request.m_method = std::move(m_parser->method);
        request.m_target = std::move(m_parser->target);
        request.m_version = m_parser->version;
        request.m_headers = std::move(m_parser->headers);
        request.m_peer = m_peer;
        HttpResponse response(*this);
        if (!m_parser->keepAlive())
            m_ending = true;
        m_headRequest = request.m_method == "HEAD";
        m_expectsContinue = request.m_version >= 11 && equalsIgnoringCase(request.header("expect"), "100-continue");

        bool handlerFailed = false;
        try {
            co_await m_handler(request, response);
        } catch (const HttpConnectionError& e) {
            qCDebug(lcTaveloHttpConnection) << "exchange ended:" << e.what();
            handlerFailed = true;
        } catch (const std::exception& e) {
            qCWarning(lcTaveloHttp) << "request handler failed:" << e.what();
            handlerFailed = true;
        }
        if (m_responseStarted && responseFinished() && m_status < 400)
            m_completed = true;
        // What is still owed is the queued end of the answer (busy() counts it until the socket has taken it).
        m_busy = false;
        if (m_cut || (m_ending && m_responseStarted && responseFinished()))
            co_return;
        if (!m_responseStarted) {
            if (!handlerFailed)
                qCWarning(lcTaveloHttp) << "request handler returned without an answer";
            co_await sendHead(500, 0, {});
        } else if (!responseFinished()) {
            // The client cannot tell a short body from a complete one on a kept connection: cut it.
            abort();
            co_return;
        }
        co_await finishExchange();
    }
}

QCoro::Task<bool> HttpConnection::readHead()
{
    // The idle time-out bounds the wait for the head's first byte and every pause; the head time-out, counted from
    // that first byte, bounds the whole head however steadily its bytes come.
    bool received = !m_in.isEmpty();
    m_headStarted = received;
    const struct HeadOver {
        bool& started;
        ~HeadOver() { started = false; }
    } headOver{m_headStarted};
    QDeadlineTimer headDeadline(QDeadlineTimer::Forever);
    if (received)
        headDeadline.setRemainingTime(m_options.headTimeout);
    for (;;) {
        if (!m_in.isEmpty()) {
            parseAvailable();
            if (m_parseError) {
                refuse(m_parseError);
                co_return false;
            }
            if (m_parser->headerDone()) {
                // A transfer coding other than chunked leaves the body's end unknown: refuse it rather than read the
                // body as the next request.
                if (!m_parser->chunked()
                    && std::any_of(m_parser->headers.begin(), m_parser->headers.end(),
                        [](const auto& field) { return equalsIgnoringCase(field.first, "transfer-encoding"); })) {
                    refuse(400);
                    co_return false;
                }
                co_return true;
            }
        }
        if (pull()) {
            m_heard = true;
            m_headStarted = true;
            if (!std::exchange(received, true))
                headDeadline.setRemainingTime(m_options.headTimeout);
            continue;
        }
        if (!connected())
            co_return false;
        if (received && headDeadline.hasExpired()) {
            refuse(408);
            co_return false;
        }
        co_await waitIo(received ? std::min(m_options.idleTimeout, timeLeft(headDeadline)) : m_options.idleTimeout);
        if (m_timedOut) {
            if (received)
                refuse(408);
            else
                m_ending = true;
            co_return false;
        }
    }
}

bool HttpConnection::pull()
{
    if (m_cut || m_in.size() >= kIoBlockBytes)
        return false;
    if (m_pipe) {
        if (m_piped.isEmpty())
            return false;
        const qsizetype want = qsizetype(kIoBlockBytes) - m_in.size();
        if (m_in.isEmpty() && m_piped.size() <= want) {
            m_in = std::exchange(m_piped, {});
        } else {
            const qsizetype take = std::min(want, m_piped.size());
            m_in.append(m_piped.constData(), take);
            m_piped.remove(0, take);
        }
        if (m_pipePaused && m_piped.size() < kIoBlockBytes) {
            m_pipePaused = false;
            m_pipe->resumeReading();
        }
        return true;
    }
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return false;
    const qsizetype old = m_in.size();
    const qint64 want = std::min<qint64>(available, kIoBlockBytes - old);
    m_in.resize(old + want);
    const qint64 got = m_socket->read(m_in.data() + old, want);
    m_in.resize(old + std::max<qint64>(got, 0));
    return got > 0;
}

bool HttpConnection::heardFrom() const
{
    if (m_heard)
        return true;
    if (!m_socket)
        return false;
    // A client's first bytes may still wait in the system: the socket reads them on a later turn of the event loop.
    int pending = 0;
    return m_socket->bytesAvailable() > 0
        || (::ioctl(int(m_socket->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0);
}

void HttpConnection::parseAvailable()
{
    while (!m_in.isEmpty() && !m_parser->done() && m_body.size() < kIoBlockBytes && !m_parseError) {
        const qsizetype used = m_parser->put(m_in, m_parseError);
        m_in.remove(0, used);
        if (used == 0)
            return;
    }
}

QCoro::Task<QByteArray> HttpConnection::readBody(qint64 maxBytes)
{
    if (m_expectsContinue && !m_continueSent && !m_responseStarted && !m_parser->done() && connected()) {
        send(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
        m_continueSent = true;
    }
    for (;;) {
        if (!m_body.isEmpty()) {
            const qsizetype take = qsizetype(std::min<qint64>(std::max<qint64>(maxBytes, 1), m_body.size()));
            QByteArray out = m_body.size() == take ? std::exchange(m_body, {}) : m_body.left(take);
            if (!m_body.isEmpty())
                m_body.remove(0, take);
            co_return out;
        }
        if (m_parser->done())
            co_return QByteArray{};
        if (m_cut)
            throw HttpConnectionError("connection closed");
        parseAvailable();
        if (m_parseError) {
            if (m_responseStarted)
                abort();
            else
                refuse(m_parseError);
            throw HttpConnectionError(m_parseError == 413 ? "request body too large" : "malformed request body");
        }
        if (!m_body.isEmpty() || m_parser->done())
            continue;
        if (pull())
            continue;
        if (!connected())
            fail("connection closed before the request body ended");
        if (!m_bodyDeadline.isForever() && m_bodyDeadline.hasExpired())
            fail("timed out waiting for the request body");
        co_await waitIo(m_bodyDeadline.isForever() ? m_options.idleTimeout
                                                   : std::min(m_options.idleTimeout, timeLeft(m_bodyDeadline)));
        if (m_timedOut)
            fail("timed out waiting for the request body");
    }
}

void HttpConnection::refuseBody()
{
    if (m_responseStarted)
        abort();
    else
        refuse(413);
}

bool HttpConnection::bodyComplete() const
{
    return m_body.isEmpty() && m_parser->done();
}

void HttpConnection::writeStatusLine(int status, const HttpHeaders& headers, qint64 contentLength)
{
    QByteArray head;
    head.reserve(256);
    head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    for (const auto& [name, value] : kEveryAnswer) {
        if (std::none_of(
                headers.begin(), headers.end(), [&](const auto& h) { return equalsIgnoringCase(h.first, name); }))
            head += QByteArray(name) + ": " + value + "\r\n";
    }
    if (status != 204 && status != 304)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    if (m_ending)
        head += "Connection: close\r\n";
    else if (m_parser && m_parser->version < 11)
        head += "Connection: keep-alive\r\n";
    head += "\r\n";
    send(head);
}

void HttpConnection::refuse(int status)
{
    m_ending = true;
    if (m_cut)
        return;
    qCDebug(lcTaveloHttpConnection) << "refused request with" << status;
    writeStatusLine(status, {}, 0);
    m_responseStarted = true;
    m_answered = true;
}

QCoro::Task<void> HttpConnection::sendHead(int status, qint64 contentLength, const HttpHeaders& headers)
{
    if (m_responseStarted)
        throw std::logic_error("the response head was already sent");
    if (status < 200 || status > 999)
        throw std::invalid_argument("HTTP status out of range");
    m_bodyless = status == 204 || status == 304;
    if (contentLength < 0 || (m_bodyless && contentLength != 0))
        throw std::invalid_argument("invalid Content-Length for this status");
    if (m_cut)
        throw HttpConnectionError("connection closed");
    // A body left unread is skipped only after a successful answer, when it is small and its length known; not when
    // the client may never send it (it waits for 100 Continue). Otherwise the connection closes after this answer.
    if (!m_parser->done()) {
        const auto remaining = m_parser->contentLengthRemaining();
        if (status >= 400 || (m_expectsContinue && !m_continueSent) || !remaining
            || *remaining > quint64(kMaxDrainBytes))
            m_ending = true;
    }
    writeStatusLine(status, headers, contentLength);
    m_responseStarted = true;
    m_answered = true;
    m_status = status;
    m_announced = (m_headRequest || m_bodyless) ? 0 : contentLength;
    co_await waitWritable();
}

bool HttpConnection::responseFinished() const
{
    return m_responseStarted && m_sent == m_announced;
}

QCoro::Task<void> HttpConnection::waitWritable()
{
    while (queuedBytes() > m_options.writeHighWaterBytes) {
        if (!connected())
            fail("connection closed while sending the response");
        co_await waitIo(m_options.idleTimeout);
        if (m_timedOut)
            fail("timed out sending the response");
    }
}

QCoro::Task<void> HttpConnection::writeBody(const QByteArray& bytes)
{
    if (!m_responseStarted)
        throw std::logic_error("body written before the response head");
    if (m_headRequest || bytes.isEmpty())
        co_return;
    if (bytes.size() > m_announced - m_sent)
        throw std::logic_error("response body longer than its Content-Length");
    if (!connected())
        fail("connection closed while sending the response");
    send(bytes);
    m_sent += bytes.size();
    co_await waitWritable();
}

QCoro::Task<void> HttpConnection::writeBodyFrom(QIODevice& device, qint64 length)
{
    if (!m_responseStarted)
        throw std::logic_error("body written before the response head");
    if (m_headRequest)
        co_return;
    if (length > m_announced - m_sent)
        throw std::logic_error("response body longer than its Content-Length");
    const qsizetype blockSize = qsizetype(std::min(kIoBlockBytes, std::max<qint64>(length, 1)));
    QByteArray block;
    qint64 remaining = length;
    while (remaining > 0) {
        // A block still queued on the TLS thread is left to it; the next read then takes a fresh one.
        if (!block.isDetached())
            block = QByteArray(blockSize, Qt::Uninitialized);
        const qint64 got = device.read(block.data(), std::min<qint64>(block.size(), remaining));
        if (got == 0 && device.isSequential() && device.isOpen()) {
            if (co_await qCoro(&device).waitForReadyRead(int(m_options.idleTimeout.count())))
                continue;
        }
        if (got <= 0)
            fail("the response source ended before its announced length");
        if (got < block.size())
            block.truncate(qsizetype(got));
        co_await writeBody(block);
        remaining -= got;
    }
}

QCoro::Task<void> HttpConnection::finishExchange()
{
    if (m_ending || m_parser->done())
        co_return;
    // The handler answered without reading the whole body, a small rest (sendHead decided): skip it within a short
    // time to keep the connection. The connection owes nothing meanwhile and may make room for another.
    m_bodyDeadline = QDeadlineTimer(kDrainTimeout);
    try {
        for (;;) { // the awaited value in a variable, as in HttpRequest::drain
            const QByteArray chunk = co_await readBody(kIoBlockBytes);
            if (chunk.isEmpty())
                break;
        }
    } catch (const HttpConnectionError&) {
        m_ending = true;
    }
}

QCoro::Task<void> HttpConnection::closeGracefully()
{
    while (connected() && queuedBytes() > 0) {
        co_await waitIo(m_options.idleTimeout);
        if (m_timedOut)
            co_return;
    }
    if (!connected())
        co_return;
    m_closing = true;
    if (m_pipe) {
        m_pipe->disconnectFromHost(); // sends the TLS close alert
    } else if (m_tls) {
        m_socket->disconnectFromHost();
    } else {
        // Half-close, then read what the client still sends until it closes too, so that the kernel does not answer
        // unread bytes with a reset that would destroy our last answer on the client's side.
        ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    }
    qint64 discarded = 0;
    const QDeadlineTimer deadline(kLingerTimeout);
    const auto open
        = [this] { return m_pipe ? m_pipe->isOpen() : m_socket->state() != QAbstractSocket::UnconnectedState; };
    while (open() && discarded < kMaxLingerBytes) {
        if (m_pipe) {
            discarded += std::exchange(m_piped, {}).size();
            if (m_pipePaused) {
                m_pipePaused = false;
                m_pipe->resumeReading();
            }
        } else {
            discarded += m_socket->skip(kMaxLingerBytes);
        }
        if (deadline.hasExpired())
            co_return;
        co_await waitIo(std::min(m_options.idleTimeout, timeLeft(deadline)));
        if (m_timedOut)
            co_return;
    }
}

} // namespace tavelo::http
