#pragma once

// Internal to the HTTP layer: the incremental request parser (Boost.Beast's, kept out of every other file).

#include "http/http_exchange.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace tavelo::http {

class RequestParser {
public:
    // Body bytes are appended to bodySink as they are parsed.
    RequestParser(QByteArray& bodySink, quint32 maxHeaderBytes, quint64 maxBodyBytes);
    ~RequestParser();

    // Parses from the front of `data` and gives how many bytes it used; it never reads past the end of the request.
    // `refusal` is set to the status a parse error is answered with (400, 413 or 431) and stays 0 otherwise.
    qsizetype put(QByteArrayView data, int& refusal);

    bool headerDone() const;
    bool done() const;
    bool keepAlive() const;
    bool chunked() const;
    // Body bytes still to come for a Content-Length body; none for a chunked one.
    std::optional<quint64> contentLengthRemaining() const;

    // The head, complete once headerDone().
    QByteArray method;
    QByteArray target;
    int version = 11;
    HttpHeaders headers;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tavelo::http
