/*
 * Gives a handler its request and its response as two thin views of one HttpConnection, which does
 * the input and output and keeps the state of both. The body readers all draw on the same readBody
 * stream, so each continues where the last one stopped, and an empty chunk marks the end. Response
 * header fields gather in m_headers until send or begin passes them to sendHead; once the response
 * has started, addHeader and closeAfter throw, and only body bytes may follow.
 */
#include "http/http_exchange.h"

#include "http/http_connection.h"

#include <stdexcept>

namespace tavelo::http {

namespace {

bool isTokenChar(char c)
{
    static constexpr QByteArrayView kSpecials = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kSpecials.contains(c);
}

} // namespace

QByteArray HttpRequest::path() const
{
    // For "/a%20b/c?pin=1" q is 8, so the path is the first 8 bytes, "/a%20b/c".
    const qsizetype q = m_target.indexOf('?');
    return q < 0 ? m_target : m_target.left(q);
}

QByteArray HttpRequest::query() const
{
    const qsizetype q = m_target.indexOf('?');
    // A later "?" stays in the query: "/a?x?y" gives "x?y". "/a?" and "/a" both give an empty one.
    return q < 0 ? QByteArray{} : m_target.mid(q + 1);
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto& field : m_headers) {
        if (QByteArrayView(field.first).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto& field : m_headers) {
        if (QByteArrayView(field.first).compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    // A field sent with an empty value gives the same result; hasHeader tells the two apart.
    return {};
}

QCoro::Task<QByteArray> HttpRequest::readSome(qint64 maxBytes)
{
    return m_connection.readBody(maxBytes);
}

QCoro::Task<QByteArray> HttpRequest::readAll(qint64 maxBytes)
{
    QByteArray all;
    for (;;) {
        // Asks for one byte more than still fits, which tells a body of exactly maxBytes from a
        // longer one. With a limit of 10 and 10 bytes held it asks for 1: an empty chunk means the
        // body fits, a byte makes 11 and is refused.
        QByteArray chunk = co_await m_connection.readBody(maxBytes - all.size() + 1);
        if (chunk.isEmpty())
            co_return all;
        all += chunk;
        if (all.size() > maxBytes) {
            m_connection.refuseBody();
            throw HttpConnectionError("request body longer than allowed");
        }
    }
}

QCoro::Task<qint64> HttpRequest::readInto(QIODevice& device)
{
    qint64 total = 0;
    for (;;) {
        const QByteArray chunk = co_await m_connection.readBody(1 << 20);
        if (chunk.isEmpty())
            co_return total;
        // A partial write counts as a failure too; what was written before stays in the device.
        if (device.write(chunk) != chunk.size())
            throw HttpConnectionError("could not store the request body: " + device.errorString().toStdString());
        total += chunk.size();
    }
}

QCoro::Task<void> HttpRequest::drain()
{
    // The awaited value is held in a variable: GCC 12 mishandles the temporary result of a co_await used inside a
    // loop or if condition (the coroutine is resumed after its frame is gone).
    for (;;) {
        const QByteArray chunk = co_await m_connection.readBody(1 << 20);
        if (chunk.isEmpty())
            break;
    }
}

bool HttpRequest::bodyComplete() const
{
    return m_connection.bodyComplete();
}

void HttpResponse::addHeader(QByteArray name, QByteArray value)
{
    if (started())
        throw std::logic_error("header added after the response head was sent");
    if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isTokenChar))
        throw std::invalid_argument("invalid HTTP header name");
    // A line break inside the value would end the field early and let the rest pass as further
    // header lines.
    if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
        throw std::invalid_argument("HTTP header value with a line break");
    for (const char* reserved : {"content-length", "connection", "transfer-encoding"}) {
        if (QByteArrayView(name).compare(reserved, Qt::CaseInsensitive) == 0)
            throw std::invalid_argument("this HTTP header is set by the server");
    }
    // Appends without replacing, so adding a name twice sends two fields.
    m_headers.emplace_back(std::move(name), std::move(value));
}

QCoro::Task<void> HttpResponse::send(int status, QByteArray body, QByteArray contentType)
{
    // Must come before sendHead, which takes the fields as they are then.
    if (!contentType.isEmpty())
        addHeader("Content-Type", std::move(contentType));
    co_await m_connection.sendHead(status, body.size(), m_headers);
    co_await m_connection.writeBody(body);
}

QCoro::Task<void> HttpResponse::begin(int status, qint64 contentLength)
{
    return m_connection.sendHead(status, contentLength, m_headers);
}

QCoro::Task<void> HttpResponse::write(QByteArray data)
{
    co_await m_connection.writeBody(data);
}

QCoro::Task<void> HttpResponse::writeFrom(QIODevice& device, qint64 length)
{
    return m_connection.writeBodyFrom(device, length);
}

void HttpResponse::abort()
{
    m_connection.abort();
}

void HttpResponse::closeAfter()
{
    // The close is announced in the head, so it cannot be asked for later.
    if (started())
        throw std::logic_error("the response head was already sent");
    m_connection.closeAfterAnswer();
}

bool HttpResponse::started() const
{
    return m_connection.responseStarted();
}

bool HttpResponse::finished() const
{
    return m_connection.responseFinished();
}

qint64 HttpResponse::queuedBytes() const
{
    return m_connection.queuedBytes();
}

} // namespace tavelo::http
