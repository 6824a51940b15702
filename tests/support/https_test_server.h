#pragma once

// A loopback HTTPS server for tests of HTTP clients, on the project's HTTP server layer.
//
//   HttpsTestServer server;                                   // throwaway CA and a certificate for 127.0.0.1
//   server.route("/api", TestRoute::json(R"({"a":1})"));
//   client.trust(server.caCertificate()); client.get(server.url("/api"));
//   EXPECT_EQ(server.requestsTo("/api").size(), 1);
//
// Every request is recorded (method, target, header fields). A route answers by its mode: a body with a status, a
// redirect, a file from disk, a body cut after some bytes (the connection drops), or a stall (the head and some
// bytes, then nothing until the server is destroyed). Unknown paths get 404.

#include "http/http_exchange.h"
#include "http/http_server.h"

#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tavelo::test {

struct TestRoute {
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    QByteArray location; // sent as Location when not empty
    QString filePath; // the body is this file's contents
    qint64 cutAfter = -1; // >= 0: announce the whole body, send this many bytes, then drop the connection
    qint64 stallAfter = -1; // >= 0: announce the whole body, send this many bytes, then send nothing more
    bool stallBeforeHead = false; // accept the request and never answer

    static TestRoute json(QByteArray body) { return {.body = std::move(body), .contentType = "application/json"}; }
    static TestRoute html(QByteArray body) { return {.body = std::move(body), .contentType = "text/html"}; }
    static TestRoute statusOnly(int status) { return {.status = status}; }
    static TestRoute redirect(QByteArray location) { return {.status = 302, .location = std::move(location)}; }
    static TestRoute file(QString path)
    {
        return {.contentType = "application/octet-stream", .filePath = std::move(path)};
    }
};

// A throwaway certificate authority and a certificate it issued for localhost and 127.0.0.1, made with the openssl
// program; empty when that failed.
struct TestTlsFiles {
    QByteArray caPem;
    QByteArray certificatePem;
    QByteArray keyPem;

    static TestTlsFiles make();
    bool ok() const { return !caPem.isEmpty() && !certificatePem.isEmpty() && !keyPem.isEmpty(); }
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;
    http::HttpHeaders headers;

    QByteArray header(QByteArrayView name) const;
};

class HttpsTestServer : public QObject {
    Q_OBJECT
public:
    HttpsTestServer();
    ~HttpsTestServer() override;

    // False when the certificates could not be made or the server does not listen.
    bool ok() const { return _ok; }
    const QSslCertificate& caCertificate() const { return _ca; }
    quint16 port() const { return _server.serverPort(); }
    // "https://127.0.0.1:<port><path>"
    QString url(const QString& path) const;

    void route(const QByteArray& path, TestRoute route) { _routes[path] = std::move(route); }
    const std::vector<RecordedRequest>& requests() const { return _requests; }
    std::vector<RecordedRequest> requestsTo(const QByteArray& path) const;

Q_SIGNALS:
    void releaseStalls();

private:
    QCoro::Task<void> _serve(http::HttpRequest& request, http::HttpResponse& response);

    bool _ok = false;
    QSslCertificate _ca;
    QSslConfiguration _tls;
    http::HttpServer _server;
    std::map<QByteArray, TestRoute> _routes;
    std::vector<RecordedRequest> _requests;
};

} // namespace tavelo::test
