/*
 * Starts a loopback HTTPS server with key material that the openssl program makes afresh for each
 * instance. The constructor turns the PEM files into a TLS configuration and listens; from then on
 * _serve runs once per request, records it, looks up its route and answers by the route's mode. A
 * stalled exchange stays suspended on the releaseStalls signal, which the destructor emits before
 * it closes the server. Routes are read when a request arrives, so a test sets them before its
 * client asks.
 */
#include "https_test_server.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>

namespace tavelo::test {

namespace {

bool runOpenssl(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // The wait also fails when openssl could not be started or runs longer than 30 seconds. The
    // exit code means something only after a normal exit, hence both checks.
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as an empty one; TestTlsFiles::ok() counts
    // either as failure.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto& [n, v] : headers) {
        // The first field of that name wins, and a missing field looks the same as an empty one.
        if (QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

TestTlsFiles TestTlsFiles::make()
{
    // Deleted with its contents on return, so the PEM texts are read into memory before that.
    QTemporaryDir dir;
    // With -nodes the keys are written without a passphrase, so QSslKey can load key.pem without
    // one.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"};
    // The second command signs with the ca.pem and ca.key that the first one writes, so it must
    // run after it and only if it succeeded.
    const bool made = runOpenssl(QStringList{"req", "-x509"} + ec
                          + QStringList{"-subj", "/CN=Tavelo Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                              "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout", dir.filePath("ca.key"),
                              "-out", dir.filePath("ca.pem")})
        && runOpenssl(QStringList{"req", "-x509"} + ec
            + QStringList{"-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext",
                "basicConstraints=CA:FALSE", "-CA", dir.filePath("ca.pem"), "-CAkey", dir.filePath("ca.key"), "-keyout",
                dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    if (!made)
        return {};
    return {readFile(dir.filePath("ca.pem")), readFile(dir.filePath("cert.pem")), readFile(dir.filePath("key.pem"))};
}

HttpsTestServer::HttpsTestServer()
    : _server([this](http::HttpRequest& request, http::HttpResponse& response) { return _serve(request, response); },
        http::HttpServerOptions{.idleTimeout = std::chrono::milliseconds(120'000)})
{
    const TestTlsFiles files = TestTlsFiles::make();
    // Leaves _ok false with nothing listening.
    if (!files.ok())
        return;
    _ca = QSslCertificate(files.caPem, QSsl::Pem);
    _tls = QSslConfiguration::defaultConfiguration();
    // The server's own certificate comes first, followed by its issuer.
    _tls.setLocalCertificateChain({QSslCertificate(files.certificatePem, QSsl::Pem), _ca});
    // The algorithm must match the "ec" key type that TestTlsFiles::make() asks for.
    _tls.setPrivateKey(QSslKey(files.keyPem, QSsl::Ec, QSsl::Pem));
    _tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    _ok = !_ca.isNull() && _server.listen(QHostAddress::LocalHost, 0, _tls);
}

HttpsTestServer::~HttpsTestServer()
{
    // Must come before the members go: the waiting _serve coroutines resume here and still use
    // their responses.
    Q_EMIT releaseStalls();
    _server.close();
}

QString HttpsTestServer::url(const QString& path) const
{
    // The path goes in last, so percent escapes in it, as in /a%20b, are not taken for place
    // markers.
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

std::vector<RecordedRequest> HttpsTestServer::requestsTo(const QByteArray& path) const
{
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& r : _requests) {
        // "/api" matches "/api" and "/api?x=1", but not "/api/v2".
        if (r.target == path || r.target.startsWith(path + "?"))
            matching.push_back(r);
    }
    return matching;
}

QCoro::Task<void> HttpsTestServer::_serve(http::HttpRequest& request, http::HttpResponse& response)
{
    // Recorded before the lookup, so requests that get 404 or stall count too.
    _requests.push_back({request.method(), request.target(), request.headers()});
    const auto found = _routes.find(request.path());
    if (found == _routes.end()) {
        co_await response.send(404);
        co_return;
    }
    // A copy, because route() may replace the map entry while this coroutine is suspended.
    const TestRoute route = found->second;
    if (route.stallBeforeHead) {
        co_await qCoro(this, &HttpsTestServer::releaseStalls);
        response.abort();
        co_return;
    }
    if (!route.location.isEmpty())
        response.addHeader("Location", route.location);
    if (!route.contentType.isEmpty())
        response.addHeader("Content-Type", route.contentType);
    // Read again for each request, so a file changed between two requests is served in its new
    // state.
    const QByteArray body = route.filePath.isEmpty() ? route.body : readFile(route.filePath);
    const qint64 stopAt = route.cutAfter >= 0 ? route.cutAfter : route.stallAfter;
    if (stopAt < 0) {
        // These statuses carry no body in HTTP, so one set on the route is left out.
        if (route.status == 204 || route.status == 304)
            co_await response.begin(route.status, 0);
        else if (route.filePath.isEmpty())
            co_await response.send(route.status, body);
        else {
            co_await response.begin(route.status, body.size());
            co_await response.write(body);
        }
        co_return;
    }
    // With cutAfter 10 and a body of 100 bytes the client is told 100 and receives 10. A count
    // beyond the body sends all of it, and the connection is still aborted afterwards.
    co_await response.begin(route.status, body.size());
    co_await response.write(body.left(stopAt));
    // The cut waits at most 200 rounds of 5 ms, about one second, so a client that stops reading
    // cannot hold it up for good.
    if (route.stallAfter >= 0) {
        co_await qCoro(this, &HttpsTestServer::releaseStalls);
    } else {
        // Let the bytes so far reach the client before the connection drops.
        for (int i = 0; i < 200 && response.queuedBytes() > 0; ++i)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    response.abort();
}

} // namespace tavelo::test
