/*
 * Parses HTTP request bytes that arrive in pieces. put() feeds them to a Beast parser, which calls
 * back into Impl; the callbacks write the head into the owning RequestParser's public fields and
 * append body bytes to the caller's buffer. The other methods read the Beast parser's state. That
 * buffer is held by reference, so it has to outlive the parser.
 */
#include "http/request_parser.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

namespace tavelo::http {

namespace beast = boost::beast;

class RequestParser::Impl final : public beast::http::basic_parser<true> {
public:
    Impl(RequestParser& owner, QByteArray& body)
        : m_owner(owner)
        , m_bodySink(body)
    {
    }

private:
    // Copies, because Beast's view points into memory that is only good during the callback.
    static QByteArray bytes(beast::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

    void on_request_impl(beast::http::verb, beast::string_view method, beast::string_view target, int version,
        beast::error_code&) override
    {
        m_owner.method = bytes(method);
        m_owner.target = bytes(target);
        m_owner.version = version;
    }
    void on_response_impl(int, beast::string_view, int, beast::error_code&) override { }
    void on_field_impl(
        beast::http::field, beast::string_view name, beast::string_view value, beast::error_code&) override
    {
        m_owner.headers.emplace_back(bytes(name), bytes(value));
    }
    void on_header_impl(beast::error_code&) override { }
    void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override { }
    std::size_t on_body_impl(beast::string_view body, beast::error_code&) override
    {
        m_bodySink.append(body.data(), qsizetype(body.size()));
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override { }
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code& ec) override
    {
        // Beast has already stripped the chunk framing, so chunked and plain bodies reach the sink
        // alike.
        return on_body_impl(body, ec);
    }
    void on_finish_impl(beast::error_code&) override { }

    RequestParser& m_owner;
    QByteArray& m_bodySink;
};

RequestParser::RequestParser(QByteArray& bodySink, quint32 maxHeaderBytes, quint64 maxBodyBytes)
    : m_impl(std::make_unique<Impl>(*this, bodySink))
{
    m_impl->header_limit(maxHeaderBytes);
    // Always a number: this Beast counts an empty limit as exceeded by any body.
    m_impl->body_limit(std::uint64_t{maxBodyBytes});
}

RequestParser::~RequestParser() = default;

qsizetype RequestParser::put(QByteArrayView data, int& refusal)
{
    beast::error_code ec;
    const std::size_t used = m_impl->put(boost::asio::const_buffer(data.data(), std::size_t(data.size())), ec);
    // need_more is no refusal: an unfinished request line such as "GET / HT" uses 0 bytes, and the
    // caller has to offer them again with more after them.
    if (ec == beast::http::error::header_limit)
        refusal = 431;
    else if (ec == beast::http::error::body_limit)
        refusal = 413;
    else if (ec && ec != beast::http::error::need_more)
        refusal = 400;
    return qsizetype(used);
}

bool RequestParser::headerDone() const
{
    return m_impl->is_header_done();
}

bool RequestParser::done() const
{
    return m_impl->is_done();
}

// Beast settles this from the head, so the answer counts only once headerDone() is true.
bool RequestParser::keepAlive() const
{
    return m_impl->keep_alive();
}

bool RequestParser::chunked() const
{
    return m_impl->chunked();
}

std::optional<quint64> RequestParser::contentLengthRemaining() const
{
    const auto remaining = m_impl->content_length_remaining();
    // Tests whether there is a value, not whether it is zero: 0 bytes left stays 0.
    return remaining ? std::optional<quint64>(*remaining) : std::nullopt;
}

} // namespace tavelo::http
