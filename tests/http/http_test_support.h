#pragma once

#include "run_task.h"

// Helpers of the HTTP layer's tests: a raw HTTP client driven by the event loop, and a throw-away TLS certificate.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavelo::test {

// Runs the event loop until pred() holds; false when it still does not after the guard time (a failure, not a wait).
struct HttpReply {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const
    {
        for (const auto& [n, v] : headers) {
            if (QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return {};
    }
    bool hasHeader(QByteArrayView name) const
    {
        return std::any_of(headers.begin(), headers.end(),
            [&](const auto& f) { return QByteArrayView(f.first).compare(name, Qt::CaseInsensitive) == 0; });
    }
};

// One client connection that writes raw bytes and reads responses off the stream.
class RawHttpClient {
public:
    // tlsCa: when set, the connection is TLS and the server must present a certificate for "localhost" issued by it.
    // from: the local address to connect from (another loopback address stands for another host).
    explicit RawHttpClient(
        quint16 port, const QSslCertificate& tlsCa = QSslCertificate(), const QHostAddress& from = QHostAddress())
    {
        if (!tlsCa.isNull()) {
            auto* tls = new QSslSocket;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setCaCertificates({tlsCa});
            tls->setSslConfiguration(config);
            socket.reset(tls);
            tls->connectToHostEncrypted(QStringLiteral("localhost"), port);
            ok = pumpUntil([tls] { return tls->isEncrypted() || tls->state() == QAbstractSocket::UnconnectedState; });
            ok = ok && tls->isEncrypted();
        } else {
            socket = std::make_unique<QTcpSocket>();
            if (!from.isNull())
                socket->bind(from);
            socket->connectToHost(QHostAddress::LocalHost, port);
            ok = pumpUntil([this] {
                return socket->state() != QAbstractSocket::ConnectingState
                    && socket->state() != QAbstractSocket::HostLookupState;
            }) && socket->state() == QAbstractSocket::ConnectedState;
        }
    }

    void send(const QByteArray& bytes) { socket->write(bytes); }

    // Reads whatever has arrived into the buffer.
    void collect() { buffer += socket->readAll(); }

    // The next response on the stream (headOnly for an answer to HEAD); none when the connection ended first.
    std::optional<HttpReply> next(bool headOnly = false)
    {
        qsizetype end = -1;
        pumpUntil([&] {
            collect();
            end = buffer.indexOf("\r\n\r\n");
            return end >= 0 || socket->state() == QAbstractSocket::UnconnectedState;
        });
        collect();
        end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        HttpReply reply;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        reply.status = statusLine.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            reply.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        buffer.remove(0, end + 4);
        const qsizetype length = (headOnly || reply.status == 204) ? 0 : reply.header("content-length").toLongLong();
        pumpUntil([&] {
            collect();
            return buffer.size() >= length || socket->state() == QAbstractSocket::UnconnectedState;
        });
        collect();
        if (buffer.size() < length)
            return std::nullopt;
        reply.body = buffer.left(length);
        buffer.remove(0, length);
        return reply;
    }

    // True when the server closes the connection (within the guard time).
    bool closedByServer()
    {
        return pumpUntil([&] {
            collect();
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
    }

    std::unique_ptr<QTcpSocket> socket;
    QByteArray buffer;
    bool ok = false;
};

// For its lifetime, this process may open descriptors numbered below `soft` only (the hard limit stays); `ok` is
// false when the hard limit is lower.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &_old);
        const rlimit limit{soft, _old.rlim_max};
        ok = soft <= _old.rlim_max && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &_old); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    bool ok = false;

private:
    rlimit _old{};
};

// One run of the curl program, waited for on the event loop (the server under test runs in this process).
struct CurlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline CurlRun curl(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("curl"), QStringList{"--silent", "--show-error", "--max-time", "60"} + args);
    CurlRun run;
    if (!pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 90000))
        process.kill();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A self-signed certificate for "localhost" and its key (EC P-256, or RSA 2048 as the device identity has), made with
// the openssl program.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    enum class Key { Ec, Rsa };
    static TestCertificate make(Key type = Key::Ec)
    {
        QTemporaryDir dir;
        QProcess openssl;
        const QStringList keyArgs = type == Key::Rsa
            ? QStringList{"-newkey", "rsa:2048"}
            : QStringList{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};
        openssl.start(QStringLiteral("openssl"),
            QStringList{"req", "-x509"} + keyArgs
                + QStringList{"-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
                    "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", dir.filePath("key.pem"), "-out",
                    dir.filePath("cert.pem")});
        openssl.waitForFinished(30000);
        TestCertificate made;
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            made.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
            made.key = QSslKey(key.readAll(), type == Key::Rsa ? QSsl::Rsa : QSsl::Ec, QSsl::Pem);
        }
        return made;
    }

    QSslConfiguration serverConfiguration() const
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        return config;
    }
};

} // namespace tavelo::test
