#pragma once

// One HTTP/1.1 request and its response, as a handler of HttpServer sees them.
//
// The request head (method, target, header fields, client address) is complete when the handler starts; the body is
// read on demand with readSome()/readAll()/readInto()/drain(), so an upload streams through the handler without being
// held in memory. The response is either a whole body from memory (send) or a head with an exact Content-Length
// followed by body bytes (begin, then write/writeFrom until that many bytes are written). Writes wait while more than
// HttpServerOptions::writeHighWaterBytes are queued on the socket, so a slow client holds back the handler instead of
// filling memory.
//
// Every awaiting call throws HttpConnectionError when the connection is gone, timed out or was cut; the handler just
// lets it propagate (or catches it to clean up).

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHostAddress>
#include <QIODevice>

#include <stdexcept>
#include <utility>
#include <vector>

namespace tavelo::http {

class HttpConnection;

// Header fields in the order they were received or set; names keep their spelling, lookups ignore case.
using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// The connection of an exchange can no longer carry it (closed by the client, idle time-out, limit, cut).
class HttpConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpRequest {
public:
    // The method exactly as sent ("GET", "PROPFIND", ...).
    const QByteArray& method() const { return m_method; }
    // The request target exactly as sent, e.g. "/a%20b/c?pin=1".
    const QByteArray& target() const { return m_target; }
    // The target up to the first "?", still percent-encoded.
    QByteArray path() const;
    // The target after the first "?", empty without one.
    QByteArray query() const;
    // 10 for HTTP/1.0, 11 for HTTP/1.1.
    int version() const { return m_version; }
    const HttpHeaders& headers() const { return m_headers; }
    bool hasHeader(QByteArrayView name) const;
    // The first field of that name, empty when absent.
    QByteArray header(QByteArrayView name) const;
    // Where the request came from; null when the socket no longer knows.
    QHostAddress peerAddress() const { return m_peer; }

    // The next body bytes (at most maxBytes), or an empty array once the body has ended.
    QCoro::Task<QByteArray> readSome(qint64 maxBytes = 1 << 20);
    // The whole body. Longer than maxBytes: answered 413 (or cut when an answer has begun), the connection closes
    // and HttpConnectionError is thrown.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes);
    // Streams the rest of the body into the device and gives the number of bytes written; throws
    // HttpConnectionError when the device refuses a write.
    QCoro::Task<qint64> readInto(QIODevice& device);
    // Reads the rest of the body and discards it.
    QCoro::Task<void> drain();
    // True once the whole body has been read (at once for a request without body).
    bool bodyComplete() const;

private:
    friend class HttpConnection;
    explicit HttpRequest(HttpConnection& connection)
        : m_connection(connection)
    {
    }

    HttpConnection& m_connection;
    QByteArray m_method;
    QByteArray m_target;
    int m_version = 11;
    HttpHeaders m_headers;
    QHostAddress m_peer;
};

class HttpResponse {
public:
    // Adds a header field to the response head (before send/begin; later throws std::logic_error). Content-Length,
    // Connection and Transfer-Encoding are the layer's. Throws std::invalid_argument for a name that is not a token
    // or a value that holds CR, LF or NUL.
    void addHeader(QByteArray name, QByteArray value);
    // A complete response from memory, with a Content-Type field when contentType is given. An empty body with any
    // status is the usual "status answer".
    QCoro::Task<void> send(int status, QByteArray body = {}, QByteArray contentType = {});
    // Sends the head with "Content-Length: contentLength"; exactly that many bytes must follow through write or
    // writeFrom. A response to HEAD carries the length but no body: its body writes are dropped. 204 and 304 carry
    // neither Content-Length nor body (contentLength must be 0). Statuses 200 to 999 only.
    QCoro::Task<void> begin(int status, qint64 contentLength);
    // Appends body bytes; waits while the socket's queue is above the high-water mark. Writing more than the
    // announced length throws std::logic_error.
    QCoro::Task<void> write(QByteArray data);
    // Copies exactly `length` bytes of the device into the body in large blocks. When the device ends early or fails
    // the connection is cut (the client sees a short body) and HttpConnectionError is thrown.
    QCoro::Task<void> writeFrom(QIODevice& device, qint64 length);
    // Cuts the connection at once; used when a body cannot be completed.
    void abort();
    // Ends the connection after this answer ("Connection: close"; before send/begin): a refused client holds nothing
    // open, nor does it get to try again on the same connection.
    void closeAfter();

    // True once the head has been sent.
    bool started() const;
    // True once the head and the whole announced body have been handed to the socket.
    bool finished() const;
    // Bytes handed to the socket that it has not yet sent (encrypted bytes included): what this response holds in
    // memory.
    qint64 queuedBytes() const;

private:
    friend class HttpConnection;
    explicit HttpResponse(HttpConnection& connection)
        : m_connection(connection)
    {
    }

    HttpConnection& m_connection;
    HttpHeaders m_headers;
};

} // namespace tavelo::http
