// A TLS socket that runs on a thread of its own, against a Python peer over loopback: the bytes go both ways whole
// and in order, the end comes after them, and the encryption goes on while the event loop is held up.
#include "http/tls_pipe.h"
#include "platform/openssl_util.h"
#include "run_task.h"
#include "services/security/certificate_utils.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

using namespace tavelo;
using namespace tavelo::lan;
using tavelo::http::TlsPipe;
using tavelo::test::pumpUntil;

namespace {

const QString kPeerScript = QStringLiteral(TAVELO_TESTS_DIR "/services/connections/tls_peer.py");

// The bytes the peer sends: its fixed pattern.
QByteArray peerPattern(qint64 size)
{
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + (i >> 11)) & 0xff);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size)
        out += block.left(std::min<qint64>(block.size(), size - out.size()));
    return out;
}

QByteArray noise(qint64 size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7919 + seed * 31 + (i >> 13)) & 0xff);
    return data;
}

// Hands each accepted connection over as its descriptor.
class DescriptorServer : public QTcpServer {
public:
    QList<qintptr> descriptors;

protected:
    void incomingConnection(qintptr descriptor) override { descriptors << descriptor; }
};

class TlsPipeTest : public ::testing::Test {
protected:
    DescriptorServer listener;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QProcess peer;

    void SetUp() override
    {
        const GeneratedIdentity made = generateSelfSignedIdentity("pipe", QDateTime::currentSecsSinceEpoch()).value();
        config.setLocalCertificate(QSslCertificate(made.certPem.toUtf8()));
        config.setPrivateKey(QSslKey(made.keyPem.toUtf8(), QSsl::Rsa));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    }
    void TearDown() override
    {
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished();
        }
    }

    // Starts the peer and returns the server side of its connection, encrypted, for a pipe to take.
    QSslSocket* connectPeer(const QStringList& args)
    {
        peer.start("python3", QStringList{kPeerScript, QString::number(listener.serverPort())} + args);
        if (!pumpUntil([&] { return !listener.descriptors.isEmpty(); }))
            return nullptr;
        auto* socket = new QSslSocket;
        socket->setSocketDescriptor(listener.descriptors.takeFirst());
        socket->setSslConfiguration(config);
        socket->startServerEncryption();
        if (!pumpUntil([&] { return socket->isEncrypted(); })) {
            delete socket;
            return nullptr;
        }
        return socket;
    }

    // The peer's one line of output; read while this thread's event loop does not run.
    QString peerLine()
    {
        while (!peer.canReadLine() && peer.waitForReadyRead(60'000)) { }
        return QString::fromUtf8(peer.readLine()).trimmed();
    }
};

TEST_F(TlsPipeTest, BytesGoOutWholeWhileTheEventLoopIsHeldUp)
{
    QSslSocket* socket = connectPeer({"sink"});
    ASSERT_TRUE(socket);
    TlsPipe pipe(socket);
    QList<QString> ends;
    QObject::connect(&pipe, &TlsPipe::closed, [&](const QString& error) { ends << error; });
    QByteArray sent;
    for (int i = 0; i < 24; ++i) {
        const QByteArray block = noise(1 << 20, i);
        pipe.write(block);
        sent += block;
    }
    pipe.disconnectFromHost();
    // This thread waits for the peer without turning its event loop: every byte is encrypted and sent elsewhere.
    EXPECT_EQ(peerLine(), QStringLiteral("got %1 %2").arg(sent.size()).arg(sha256Hex(sent)));
    ASSERT_TRUE(pumpUntil([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(ends, QList<QString>{QString()});
    EXPECT_EQ(pipe.queuedBytes(), 0);
    EXPECT_TRUE(pipe.flushed());
    EXPECT_FALSE(pipe.isOpen());
}

TEST_F(TlsPipeTest, ReceivedBytesComeInOrderThroughAPauseAndBeforeTheEnd)
{
    constexpr qint64 kSize = 24 << 20;
    QSslSocket* socket = connectPeer({"source", QString::number(kSize)});
    ASSERT_TRUE(socket);
    TlsPipe pipe(socket);
    QByteArray got;
    qint64 atEnd = -1;
    QList<QString> ends;
    bool paused = false;
    QObject::connect(&pipe, &TlsPipe::received, [&](const QByteArray& bytes) {
        got += bytes;
        // Once, part way: reading stops, and starts again on a later turn of the loop.
        if (!paused && got.size() > (4 << 20)) {
            paused = true;
            pipe.pauseReading(64 * 1024);
            QTimer::singleShot(0, &pipe, [&] { pipe.resumeReading(); });
        }
    });
    QObject::connect(&pipe, &TlsPipe::closed, [&](const QString& error) {
        atEnd = got.size();
        ends << error;
    });
    ASSERT_TRUE(pumpUntil([&] { return !ends.isEmpty(); }, 120'000));
    EXPECT_EQ(ends, QList<QString>{QString()});
    EXPECT_EQ(atEnd, kSize);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(got == peerPattern(kSize)) << got.size();
    EXPECT_EQ(peerLine(), QStringLiteral("sent %1 %2").arg(kSize).arg(sha256Hex(got)));
}

// A connection cut by the peer, and one given up by this side in the middle: the bytes before the cut are a
// prefix of what was sent, the end comes once, and a pipe that goes away leaves the peer with a closed connection.
TEST_F(TlsPipeTest, ACutMidStreamEndsOnceAfterAPrefixAndDroppingThePipeClosesTheConnection)
{
    {
        constexpr qint64 kSize = 8 << 20;
        QSslSocket* socket = connectPeer({"cut", QString::number(kSize)});
        ASSERT_TRUE(socket);
        TlsPipe pipe(socket);
        QByteArray got;
        QList<QString> ends;
        qint64 atEnd = -1;
        QObject::connect(&pipe, &TlsPipe::received, [&](const QByteArray& bytes) { got += bytes; });
        QObject::connect(&pipe, &TlsPipe::closed, [&](const QString& error) {
            atEnd = got.size();
            ends << error;
        });
        ASSERT_TRUE(pumpUntil([&] { return !ends.isEmpty(); }, 60'000));
        EXPECT_EQ(peerLine().section(u' ', 0, 1), QStringLiteral("cut %1").arg(kSize));
        EXPECT_EQ(ends.size(), 1);
        EXPECT_EQ(atEnd, got.size());
        EXPECT_TRUE(peerPattern(got.size()) == got);
        peer.waitForFinished();
    }
    {
        QSslSocket* socket = connectPeer({"sink"});
        ASSERT_TRUE(socket);
        auto pipe = std::make_unique<TlsPipe>(socket);
        pipe->write(noise(3 << 20, 1));
        pipe.reset();
        const QString line = peerLine();
        ASSERT_TRUE(line.startsWith("got ")) << line.toStdString();
        EXPECT_LE(line.section(u' ', 1, 1).toLongLong(), 3 << 20);
    }
}

} // namespace
