#pragma once

// Internal to the HTTP layer: one accepted connection, serving its requests in turn.

#include "http/http_exchange.h"
#include "http/http_server.h"

#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <coroutine>
#include <memory>

class QSslSocket;
class QTcpSocket;

namespace tavelo::http {

Q_DECLARE_LOGGING_CATEGORY(lcTaveloHttpConnection)

class RequestParser;
class TlsPipe;

class HttpConnection final : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the connected socket. A TLS socket (configured, not yet encrypted) runs its server handshake
    // first, within the handshake time-out, then moves to a thread of its own, so that encrypting responses never
    // holds the event loop up.
    HttpConnection(QTcpSocket* socket, const HttpServerOptions& options, HttpHandler handler);
    ~HttpConnection() override;

    // Serves requests until the connection ends; keeps the connection alive meanwhile. Detach the task.
    static QCoro::Task<void> serve(std::shared_ptr<HttpConnection> self);
    // Cuts the connection now; a waiting read or write fails with HttpConnectionError.
    void abort();
    QHostAddress peer() const { return m_peer; }
    // The connection owes its client bytes: from a complete request head until the socket has taken the last byte of
    // its answer (queued bytes count). Waiting for a head, idle between requests, skipping an unread body and
    // lingering before the close are not busy.
    bool busy() const;
    // Its last answer is out and the connection is closing: it only waits for the client's end.
    bool closing() const { return m_closing; }
    // Part of a request head came, not the whole head yet (a browser sends a head at once: a slow one is suspect).
    bool headStarted() const { return m_headStarted; }
    // A request on this connection was answered in full, and not refused (a status below 400).
    bool completedRequest() const { return m_completed; }
    // The client has sent something on this connection, bytes not yet read included; an idle connection that never
    // has is the first to make room for a new one.
    bool heardFrom() const;

    // Used by HttpRequest.
    QCoro::Task<QByteArray> readBody(qint64 maxBytes);
    bool bodyComplete() const;
    // A body larger than the handler accepts: 413 when nothing was answered yet, else the connection is cut.
    void refuseBody();
    // Used by HttpResponse.
    QCoro::Task<void> sendHead(int status, qint64 contentLength, const HttpHeaders& headers);
    QCoro::Task<void> writeBody(const QByteArray& bytes);
    QCoro::Task<void> writeBodyFrom(QIODevice& device, qint64 length);
    bool responseStarted() const { return m_responseStarted; }
    void closeAfterAnswer() { m_ending = true; }
    bool responseFinished() const;
    qint64 queuedBytes() const;

Q_SIGNALS:
    void finished();

private:
    struct IoWait;
    enum class Wait { Done, TimedOut };

    QCoro::Task<bool> handshake();
    QCoro::Task<void> serveRequests();
    QCoro::Task<bool> readHead();
    QCoro::Task<void> finishExchange();
    QCoro::Task<void> closeGracefully();
    IoWait waitIo(std::chrono::milliseconds timeout);
    QCoro::Task<void> waitWritable();
    void postWake();
    void resumeWaiter();
    bool pull();
    void parseAvailable();
    bool connected() const;
    // Answers a request the layer refuses (400, 408, 413, 431) and ends the connection after it.
    void refuse(int status);
    void writeStatusLine(int status, const HttpHeaders& headers, qint64 contentLength);
    void moveToPipe();
    void onPiped(const QByteArray& bytes);
    // Queues bytes for the client: an array that owns its bytes goes to the TLS thread as it is, anything else is
    // copied first.
    void send(const QByteArray& bytes);
    [[noreturn]] void fail(const char* why);

    QTcpSocket* m_socket; // null once a TLS socket runs on its own thread
    QSslSocket* m_tls = nullptr;
    TlsPipe* m_pipe = nullptr; // the TLS socket on its own thread
    QByteArray m_piped; // bytes the pipe delivered, not yet taken by pull()
    bool m_pipePaused = false;
    QHostAddress m_peer;
    HttpServerOptions m_options;
    HttpHandler m_handler;
    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
    bool m_timedOut = false;
    bool m_cut = false; // aborted: nothing more is sent or read
    bool m_ending = false; // the current exchange is the last one
    bool m_busy = false;
    bool m_answered = false; // an answer was queued (its end may still be)
    bool m_completed = false;
    bool m_headStarted = false;
    bool m_closing = false;
    bool m_heard = false; // bytes came from the client (the TLS handshake counts)
    bool m_socketFailed = false; // an error before the TLS handshake ended

    // Request side.
    std::unique_ptr<RequestParser> m_parser;
    QByteArray m_in; // received bytes not yet parsed
    QByteArray m_body; // parsed body bytes not yet read by the handler
    int m_parseError = 0; // the status the parse error is answered with, 0 when none
    QDeadlineTimer m_bodyDeadline{QDeadlineTimer::Forever}; // for reading the body, besides the idle time-out
    bool m_expectsContinue = false;
    bool m_continueSent = false;
    bool m_headRequest = false;

    // Response side.
    bool m_responseStarted = false;
    int m_status = 0;
    bool m_bodyless = false;
    qint64 m_announced = 0;
    qint64 m_sent = 0;
};

} // namespace tavelo::http
