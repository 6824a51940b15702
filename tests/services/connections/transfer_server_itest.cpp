// The TLS server driven by real clients we did not write: Python's ssl module and the openssl program.
#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/connections/device_connector.h"
#include "services/connections/secure_connector.h"
#include "services/connections/transfer_server.h"
#include "services/records/errors.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

using namespace tavelo;
using namespace tavelo::lan;

namespace {

const QString kClientScript = QStringLiteral(TAVELO_TESTS_DIR "/services/connections/tls_client.py");

// One client identity in the two forms the tests need. `id` is what a message names as its sender,
// `certPem` is what `pair` pins, and the two files are what the Python and openssl clients load.
// The private key is kept only in `keyFile`, so a client built from Qt sockets has to read it back
// from there.
struct Peer {
    QString id;
    QString certPem;
    QString certFile;
    QString keyFile;
};

// Puts one JSON object in the form the server reads: a compact dump, in which a newline inside a
// string is escaped, followed by the single "\n" that ends the line.
QByteArray line(const Json& j)
{
    return QByteArray::fromStdString(j.dump()) + "\n";
}

Json message(const QString& type, const QString& senderId)
{
    Json j{{"magic", "TAVELO_TRANSFER_V1"}, {"type", type.toStdString()}};
    // An empty id leaves the whole `sender` member out instead of sending an empty one. The tests
    // use this for pair requests and for the case of a message that names nobody.
    if (!senderId.isEmpty())
        j["sender"] = Json{{"id", senderId.toStdString()}, {"name", "x"}};
    return j;
}

// Keeps the server, its identity and its clients on one thread, so nothing is accepted or answered
// unless a test runs the event loop. `identity` and `paired` are declared before `server`, and
// members are destroyed in reverse order, so the server goes while what its callback reads still
// exists.
class Server : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeSecureStore> secure = std::make_shared<test::FakeSecureStore>();
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    std::unique_ptr<IdentityService> identity;
    // Ids counted as paired. This is separate from the pins held by `identity`: a test can have an
    // id paired without a pin, or pinned without being paired, and the two states are judged
    // differently.
    QSet<QString> paired;
    std::unique_ptr<TransferServer> server;
    QList<Json> received;
    QTemporaryDir dir;

    void SetUp() override
    {
        identity = std::make_unique<IdentityService>(secure, prefs, "server0000000000");
        test::runTask(identity->initialize());
        // The set is looked up at each call, not copied, so an id added or removed later in a test
        // counts from the next question on. The callback given to the server in `startServer`
        // works the same way.
        identity->setPinTrust([this](const QString& id) { return paired.contains(id); });
    }

    void startServer()
    {
        server = std::make_unique<TransferServer>(*identity, [this](const QString& id) { return paired.contains(id); });
        // Only these two types are recorded. Lines of another type, such as `pair_decline`, can
        // pass through the server without showing up in `received`.
        for (const char* type : {"pair_request", "text_message"})
            server->registerHandler(type, [this](PeerConnection*, const Json& j) { received << j; });
        // Port 0 lets the system choose a free port, which tests then read from `server->port()`.
        // No fixed number has to be free on the machine.
        ASSERT_TRUE(server->bindOnce(0));
    }

    // Makes a fresh self-signed certificate with `cn` as its common name and writes it and its key
    // to files named after `cn`. A second call with the same name gives a different certificate
    // and overwrites the files of the first, while the first `Peer` keeps its own PEM text in
    // memory.
    Peer makePeer(const QString& cn)
    {
        const GeneratedIdentity made = generateSelfSignedIdentity(cn, QDateTime::currentSecsSinceEpoch()).value();
        Peer p{cn, made.certPem, dir.filePath(cn + "-cert.pem"), dir.filePath(cn + "-key.pem")};
        writeFile(p.certFile, made.certPem.toUtf8());
        writeFile(p.keyFile, made.keyPem.toUtf8());
        return p;
    }

    static void writeFile(const QString& path, const QByteArray& data)
    {
        // The file is closed when `f` goes out of scope, which also flushes it. The data is
        // therefore on disk before a client process is started to read it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Does both halves of pairing: the id enters `paired` and the certificate is pinned under it.
    // `asId` pins the certificate under an id other than the one in its common name. The tests
    // call this before `startServer`.
    void pair(const Peer& p, const QString& asId = {})
    {
        const QString id = asId.isEmpty() ? p.id : asId;
        paired << id;
        identity->pinPeerCert(id, p.certPem);
    }

    // Runs the Python client with the server on this thread's event loop. Stops when the client has finished,
    // or when `until` holds (the client is then still connected and is stopped).
    QString runClient(const Peer* peer, const QString& version, const QList<QByteArray>& chunks,
        const std::function<bool()>& until = {})
    {
        // Without a peer, "-" stands in the place of both file names, so the positions of the
        // arguments stay the same.
        QStringList args{kClientScript, QString::number(*server->port()), peer ? peer->certFile : "-",
            peer ? peer->keyFile : "-", version};
        QProcess p;
        p.start("python3", args);
        // Each chunk travels as one base64 line, because the payloads contain newlines, half lines
        // and spaces that a line-based input would otherwise split or lose. Closing the write
        // channel afterwards tells the script that no more chunks follow.
        for (const QByteArray& c : chunks)
            p.write(c.toBase64() + "\n");
        p.closeWriteChannel();
        QDeadlineTimer guard(60'000); // a safety net only; the test waits for events, not for time
        // The server lives on this same thread, so a blocking wait for the process would leave the
        // client without an answer. Running events here serves both the sockets and the state of
        // the process.
        while (p.state() != QProcess::NotRunning && !(until && until()) && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Taken before the kill, since afterwards the state would be `NotRunning` in either case.
        // It decides the suffix: a client that ended by itself gives "connected\nclosed", one
        // still running when the loop stopped gives "connected (open)".
        const bool stillRunning = p.state() != QProcess::NotRunning;
        if (stillRunning) {
            p.kill();
            p.waitForFinished();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + (stillRunning ? " (open)" : "");
    }

    // Reduces each message to "type:sender id", so a whole exchange can be compared as one list. A
    // message without a sender ends in the colon, as in "pair_request:".
    QStringList receivedTypes() const
    {
        QStringList types;
        for (const Json& j : received)
            types << QString::fromStdString(j.value("type", "")) + ":"
                    + QString::fromStdString(j.contains("sender") ? j["sender"].value("id", "") : "");
        return types;
    }
};

} // namespace

TEST_F(Server, ClientWithoutCertificateMayOnlySendPairRequest)
{
    startServer();
    for (const char* version : {"1.2", "1.3"}) {
        // Both TLS versions use the same server and the same list, so what the first round left
        // has to go before the second is judged.
        received.clear();
        // Both lines go out in a single chunk. The first must be handled and the second must close
        // the connection without reaching its handler, even though it was already sent when the
        // first was read.
        const QString out = runClient(
            nullptr, version, {line(message("pair_request", "")) + line(message("text_message", "phone1"))});
        EXPECT_EQ(out, "connected\nclosed") << version;
        EXPECT_EQ(receivedTypes(), QStringList{"pair_request:"}) << version;
    }
}

TEST_F(Server, PinnedPeerLinesAreReadInOrderAcrossRecords)
{
    const Peer a = makePeer("peera00000000000");
    pair(a);
    startServer();
    // Cut after 20 bytes below, so this line reaches the server as two separate chunks and must be
    // joined before it is parsed.
    const QByteArray third = line(message("text_message", a.id));
    // Four messages are expected: two from the first chunk, one joined from its halves and one
    // from the last line. The blank line, the broken JSON, the other magic, the unknown type and
    // `pair_decline` add none. As the last line is the fourth message, `until` can hold only after
    // the server has read past all of them with the connection still open.
    const QString out = runClient(&a, "1.3",
        {line(message("text_message", a.id)) + line(message("text_message", a.id)), third.left(20), third.mid(20),
            "   \n", "{\"magic\": bad json\n",
            line(Json{
                {"magic", "TAVELO_TRANSFER_V2"}, {"type", "text_message"}, {"sender", {{"id", "peera00000000000"}}}}),
            line(message("unknown_type", a.id)), line(message("pair_decline", a.id)),
            line(message("text_message", a.id))},
        [&] { return received.size() == 4; });
    EXPECT_EQ(out, "connected (open)"); // nothing above closes the connection
    EXPECT_EQ(received.size(), 4);
}

TEST_F(Server, CertificatesThatAreNotExactlyTheirPinAreRefused)
{
    const Peer a = makePeer("peera00000000000");
    const Peer b = makePeer("peerb00000000000");
    const Peer stranger = makePeer("stranger00000000");
    // Has the same name as `b`, so its files replace those of `b` on disk. That does not disturb
    // the test: `b` never connects, and its pin is made from the PEM text in memory.
    const Peer posing = makePeer("peerb00000000000"); // CN of b, pinned for a
    pair(b);
    // The certificate is now pinned, but under the id of `a`, while its common name says `b`.
    // Finding it somewhere among the pins must not be enough; it has to be the pin of the id it
    // claims.
    pair(posing, a.id);
    startServer();
    for (const Peer* p : {&stranger, &posing}) {
        received.clear();
        // The sender in the line equals the common name of the certificate, so a mismatch between
        // the two cannot be the cause of the refusal. What is left to refuse is the certificate
        // itself.
        const QString out = runClient(p, "1.2", {line(message("text_message", p->id))});
        // Refused right after the handshake: the client sees it fail or the connection close.
        EXPECT_TRUE(out.endsWith("closed") || out.startsWith("handshake failed")) << out.toStdString();
        EXPECT_TRUE(received.isEmpty());
    }
}

TEST_F(Server, LeafSignedByAPinnedAuthorityIsRefused)
{
    // Returns the exit code of the program, or a negative number if it could not be started or
    // crashed, so comparing with 0 covers both. The call blocks, which is fine here because the
    // server is started only later.
    auto openssl = [](const QStringList& args) { return QProcess::execute("openssl", args); };
    const QString caKey = dir.filePath("ca.key"), caCert = dir.filePath("ca.pem");
    const QString leafKey = dir.filePath("leaf.key"), leafCsr = dir.filePath("leaf.csr"),
                  leafCert = dir.filePath("leaf.pem");
    // A self-signed certificate marked as an authority. It is the one that gets pinned, so a check
    // that merely built a chain up to something pinned would accept whatever it signs.
    ASSERT_EQ(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", caCert, "-subj",
                  "/CN=authority0000000", "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE"}),
        0);
    // The leaf asks for the same common name as the authority. Its name therefore leads to the
    // authority's pin, and only comparing the certificate itself tells the two apart.
    ASSERT_EQ(openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", leafKey, "-out", leafCsr, "-subj",
                  "/CN=authority0000000"}),
        0);
    ASSERT_EQ(openssl({"x509", "-req", "-in", leafCsr, "-CA", caCert, "-CAkey", caKey, "-set_serial", "7", "-days", "2",
                  "-out", leafCert}),
        0);
    QFile f(caCert);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Peer authority{"authority0000000", QString::fromUtf8(f.readAll()), caCert, caKey};
    pair(authority);
    startServer();
    // The PEM text stays empty because this identity is never pinned; the client needs just the
    // two files. The id equals the common name, so the sender in the message is not what gets it
    // refused.
    const Peer leaf{"authority0000000", {}, leafCert, leafKey};
    const QString out = runClient(&leaf, "1.3", {line(message("text_message", leaf.id))});
    EXPECT_TRUE(out.endsWith("closed") || out.startsWith("handshake failed")) << out.toStdString();
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Server, WrongSenderAndOversizedLinesCloseTheConnection)
{
    const Peer a = makePeer("peera00000000000");
    pair(a);
    startServer();
    // The certificate is pinned and the handshake succeeds, so "connected" comes first. The
    // connection is then closed because the line names another device than the certificate does;
    // in the next case it names none.
    EXPECT_EQ(runClient(&a, "1.3", {line(message("text_message", "peerb00000000000"))}), "connected\nclosed");
    EXPECT_EQ(runClient(&a, "1.3", {line(message("text_message", ""))}), "connected\nclosed");
    // A line of 1,048,577 units, whichever records it arrives in.
    EXPECT_EQ(runClient(&a, "1.2", {QByteArray(LineReader::kMaxBufferedUnits + 1, 'x')}), "connected\nclosed");
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Server, RemovedPinRefusesNewConnectionsButKeepsAcceptedOnes)
{
    const Peer a = makePeer("peera00000000000");
    pair(a);
    startServer();
    QStringList closedReasons;
    // Collects every reason from here on, so the comparison at the end also shows whether some
    // connection was reported closed earlier than expected.
    QObject::connect(server.get(), &TransferServer::connectionClosed,
        [&](PeerConnection*, const QString& reason) { closedReasons << reason; });

    // A client that stays connected across the re-bind; its probe after the re-bind is still handled.
    QSslSocket early;
    QSslConfiguration config;
    // The server's certificate is self-signed, so normal verification would end the handshake on
    // the client's side. This does not change how the server judges the certificate of the client.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    QFile keyFile(a.keyFile);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    config.setLocalCertificate(QSslCertificate(a.certPem.toUtf8()));
    early.setSslConfiguration(config);
    early.connectToHostEncrypted("127.0.0.1", *server->port());
    // One guard is shared by the three waiting loops of this test, so together they are given 60
    // seconds, not 60 each.
    QDeadlineTimer guard(60'000);
    // The connection must be in the server's list before the pin goes. Otherwise it would be
    // judged by the new state and would no longer be one that was accepted earlier.
    while (server->connections().isEmpty() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(server->connections().size(), 1);

    // Undoes both halves of `pair`. With only the pin removed, the id would be paired without a
    // pin, which is another case.
    paired.remove(a.id);
    identity->unpinPeerCert(a.id);
    const quint16 port = *server->port();
    test::runTask(server->rebind());
    EXPECT_EQ(server->port(), port);

    const QString out = runClient(&a, "1.3", {line(message("text_message", a.id))});
    EXPECT_TRUE(out.endsWith("closed") || out.startsWith("handshake failed")) << out.toStdString();
    EXPECT_TRUE(received.isEmpty());

    // Same device, same kind of line as the refused client above, but on the connection accepted
    // before the pin was removed. Exactly one message shows that this one was handled and the
    // refused one was not.
    early.write(line(message("text_message", a.id)));
    while (received.isEmpty() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(received.size(), 1);

    early.disconnectFromHost();
    while (closedReasons.isEmpty() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // The list must hold this single reason, so neither the re-bind nor the refused client may
    // have reported a closed connection before.
    EXPECT_EQ(closedReasons, QStringList{"closed by the peer"});
}

TEST_F(Server, OpensslClientWithAndWithoutCertificate)
{
    const Peer a = makePeer("peera00000000000");
    pair(a);
    startServer();
    for (const char* version : {"-tls1_2", "-tls1_3"}) {
        for (bool withCert : {true, false}) {
            received.clear();
            // `-quiet` by itself would keep the client running after its input has ended.
            // `-no_ign_eof` turns that off, so the closed write channel makes it finish.
            QStringList args{
                "s_client", "-connect", QString("127.0.0.1:%1").arg(*server->port()), version, "-quiet", "-no_ign_eof"};
            if (withCert)
                args << "-cert" << a.certFile << "-key" << a.keyFile;
            QProcess p;
            p.start("openssl", args);
            p.write(line(message("text_message", a.id)));
            p.closeWriteChannel();
            QDeadlineTimer guard(60'000);
            // With a certificate the loop ends when the message arrives. Without one no message
            // may arrive, and the loop ends when the client exits.
            while (received.isEmpty() && p.state() != QProcess::NotRunning && !guard.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            p.kill();
            p.waitForFinished();
            EXPECT_EQ(received.size(), withCert ? 1 : 0) << version << withCert;
        }
    }
}

TEST_F(Server, TakenPortFallsBackToASystemPortAfterTheAttempts)
{
    QTcpServer squatter;
    // Holds a port on all IPv4 addresses for the whole test, so each attempt of the server to bind
    // that port fails.
    ASSERT_TRUE(squatter.listen(QHostAddress::AnyIPv4, 0));
    server = std::make_unique<TransferServer>(*identity, [](const QString&) { return false; });
    // Without a pause the failed attempts follow each other at once, and the test does not wait
    // between them.
    server->setRebindPause(std::chrono::milliseconds(0));
    QList<quint16> bound;
    QObject::connect(server.get(), &TransferServer::bound, [&](quint16 port) { bound << port; });
    test::runTask(server->start(squatter.serverPort()));
    // The signal must come once, with the port finally taken. Failed attempts on the occupied port
    // must not be announced.
    ASSERT_EQ(bound.size(), 1);
    EXPECT_NE(bound[0], squatter.serverPort());
    EXPECT_EQ(server->port(), bound[0]);

    // Re-binding keeps the port it had; overlapping re-binds are served one after the other.
    auto first = server->rebind();
    // Requested before the first has been awaited, so the two overlap. Both must finish, and the
    // port must still be the one from before.
    auto second = server->rebind();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(server->port(), bound[0]);
}

namespace {

// A TCP connection from `source` that never starts TLS (the connect runs on; the server sees it when it accepts).
int silentConnection(const QString& source, quint16 port)
{
    // Non-blocking, so `connect` returns at once although this thread also has to run the server
    // that accepts it. The descriptor belongs to the caller, who has to close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.toLatin1().constData(), &from.sin_addr);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return fd;
}

QSslConfiguration clientConfiguration(const Peer* peer)
{
    // A null `peer` gives an anonymous client: the configuration then has neither key nor
    // certificate. In both cases the server's self-signed certificate is accepted unchecked.
    QSslConfiguration config;
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (peer) {
        QFile keyFile(peer->keyFile);
        if (keyFile.open(QIODevice::ReadOnly))
            config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        config.setLocalCertificate(QSslCertificate(peer->certPem.toUtf8()));
    }
    return config;
}

// Whether `done` came true before the guard ran out.
bool pumpUntil(const std::function<bool()>& done, int guardMs = 60'000)
{
    QDeadlineTimer guard(guardMs); // a safety net only
    while (!done() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Asked once more after the loop, so a condition that came true in the last round still
    // counts. `done` is called many times and should therefore change nothing.
    return done();
}

} // namespace

TEST_F(Server, AFloodOfSilentAndAnonymousClientsNeitherStopsTheServerNorOutlastsIt)
{
    const Peer a = makePeer("peera00000000000");
    pair(a);
    startServer();
    const quint16 port = *server->port();

    // 200 connections that never handshake and 50 TLS clients without a certificate that send nothing, from ten
    // addresses.
    std::vector<int> silent;
    for (int i = 0; i < 200; ++i)
        silent.push_back(silentConnection(QStringLiteral("127.0.0.%1").arg(2 + i % 10), port));
    std::vector<std::unique_ptr<QSslSocket>> anonymous;
    for (int i = 0; i < 50; ++i) {
        auto s = std::make_unique<QSslSocket>();
        s->setSslConfiguration(clientConfiguration(nullptr));
        s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 10)));
        s->connectToHostEncrypted("127.0.0.1", port);
        anonymous.push_back(std::move(s));
    }
    // The server may turn some of these away at its limits, so a client counts as settled either
    // when it is encrypted or when it has been disconnected.
    pumpUntil([&] {
        return std::all_of(anonymous.begin(), anonymous.end(),
            [](const auto& s) { return s->isEncrypted() || s->state() == QAbstractSocket::UnconnectedState; });
    });
    EXPECT_LE(server->handshakesInProgress(), TransferServer::kMaxHandshakes);
    EXPECT_LE(server->anonymousConnections(), TransferServer::kMaxAnonymous);

    // A paired client is served at once.
    auto exchange = [&] {
        received.clear();
        QElapsedTimer took;
        took.start();
        QSslSocket client;
        client.setSslConfiguration(clientConfiguration(&a));
        client.connectToHostEncrypted("127.0.0.1", port);
        // Written before the handshake is done; the socket keeps the bytes and sends them once the
        // connection is encrypted.
        client.write(line(message("text_message", a.id)));
        pumpUntil([&] { return !received.isEmpty(); });
        return received.isEmpty() ? -1 : took.elapsed();
    };
    const qint64 duringFlood = exchange();
    std::printf("[ figure ] paired client answered after %lld ms during the flood\n", qlonglong(duringFlood));
    EXPECT_GE(duringFlood, 0);
    EXPECT_LT(duringFlood, 2'000);

    for (int fd : silent)
        ::close(fd);
    anonymous.clear();
    // The counts can fall only when the server has processed the closed connections, so the event
    // loop must run before they are read.
    pumpUntil([&] { return server->handshakesInProgress() == 0 && server->anonymousConnections() == 0; });
    EXPECT_EQ(server->handshakesInProgress(), 0);
    EXPECT_EQ(server->anonymousConnections(), 0);
    // Served as before: paired clients and requests to pair.
    EXPECT_GE(exchange(), 0);
    received.clear();
    EXPECT_EQ(runClient(nullptr, "1.3", {line(message("pair_request", ""))}, [&] { return !received.isEmpty(); }),
        "connected (open)");
}

TEST_F(Server, SilentClientsAreCutButARequestWaitingForTheUserIsNot)
{
    startServer();
    server->setFirstBytesTimeout(300); // the whole handshake keeps its 10 s
    server->setAnonymousIdleTimeout(std::chrono::milliseconds(1'000));
    const int fd = silentConnection("127.0.0.2", *server->port());
    // Two steps are needed, because the count is 0 before the connection is accepted as well.
    // Waiting for 0 alone would succeed without the client ever having been seen.
    ASSERT_TRUE(pumpUntil([&] { return server->handshakesInProgress() == 1; })) << "the silent client was never seen";
    ASSERT_TRUE(pumpUntil([&] { return server->handshakesInProgress() == 0; })) << "the silent client was not cut";
    ::close(fd);

    QSslSocket idle, asking;
    // Both clients are anonymous and start together. The one difference is the pair request that
    // `asking` sends, so what happens to them can be traced to that.
    for (QSslSocket* s : {&idle, &asking}) {
        s->setSslConfiguration(clientConfiguration(nullptr));
        s->connectToHostEncrypted("127.0.0.1", *server->port());
    }
    asking.write(line(message("pair_request", "")));
    // When `idle` has been cut, `asking` has been connected for about as long. It must still be
    // open and must be the one anonymous connection left.
    pumpUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; });
    EXPECT_EQ(idle.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(asking.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->anonymousConnections(), 1);
}

namespace {

// Whether the server has cut this connection (a reset or an end is waiting to be read).
bool wasCut(int fd)
{
    char byte = 0;
    // Peeking leaves the byte in the queue, so the same connection can be asked again and again. A
    // result of 0 is an orderly end and an error such as a reset also counts as cut. `EAGAIN`
    // means open with nothing to read, and a waiting byte means open too.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// An attacker on the LAN: connections that never begin TLS and TLS clients without a certificate that send
// nothing, each opened again as soon as the server cuts it.
class Flood : public QObject {
public:
    Flood(quint16 port, int plainCount, int idleTlsCount, int addresses)
        : _port(port)
    {
        for (int i = 0; i < plainCount; ++i)
            _openPlain(QStringLiteral("127.0.0.%1").arg(2 + i % addresses));
        for (int i = 0; i < idleTlsCount; ++i)
            _openTls(QStringLiteral("127.0.0.%1").arg(2 + i % addresses));
    }
    ~Flood() override
    {
        _stopping = true;
        for (auto it = _plain.cbegin(); it != _plain.cend(); ++it) {
            // The notifier goes before its descriptor is closed, so it never watches a number that
            // the system may already have given to another socket.
            delete it.value();
            ::close(it.key());
        }
        for (QSslSocket* s : std::as_const(_tls))
            delete s;
    }
    // Counts the cut connections of both kinds, each of which is followed by a request to open a
    // new one from the same address.
    int reopened = 0;

private:
    void _openPlain(const QString& source)
    {
        const int fd = silentConnection(source, _port);
        // These sockets send nothing, so the server has no handshake to answer. Becoming readable
        // is therefore taken as the sign that the connection was cut.
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        _plain[fd] = notifier;
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this, fd, source] {
            // Taken out of the map before the close, because the next socket may get the same
            // number and would then use the same key.
            delete _plain.take(fd);
            ::close(fd);
            ++reopened;
            // Queued, so the new connection is opened from the event loop and not inside the
            // handler of the old one.
            QMetaObject::invokeMethod(
                this, [this, source] { _openPlain(source); }, Qt::QueuedConnection);
        });
    }
    void _openTls(const QString& source)
    {
        if (_stopping)
            return;
        auto* s = new QSslSocket;
        _tls.insert(s);
        s->setSslConfiguration(clientConfiguration(nullptr));
        s->bind(QHostAddress(source));
        // One cut can raise both this signal and the error below. `_again` acts on the first of
        // them only.
        QObject::connect(s, &QAbstractSocket::disconnected, this, [this, s, source] { _again(s, source); });
        QObject::connect(s, &QAbstractSocket::errorOccurred, this, [this, s, source] { _again(s, source); });
        s->connectToHostEncrypted("127.0.0.1", _port);
    }
    void _again(QSslSocket* s, const QString& source)
    {
        // Membership in the set marks a socket as not yet replaced. The second signal for the same
        // socket finds it gone and returns, so one cut leads to one reopening.
        if (!_tls.remove(s))
            return;
        s->disconnect(this);
        // This runs inside a signal of `s` itself, so the socket may be deleted only after control
        // is back in the event loop.
        s->deleteLater();
        ++reopened;
        QMetaObject::invokeMethod(
            this, [this, source] { _openTls(source); }, Qt::QueuedConnection);
    }

    quint16 _port;
    bool _stopping = false;
    QHash<int, QSocketNotifier*> _plain;
    QSet<QSslSocket*> _tls;
};

} // namespace

// More connections than the server lets into their handshake, spread over a hundred addresses and opened again as
// they are cut: a paired device is still served at once, every time.
TEST_F(Server, AFloodReopenedAsItIsCutNeverShutsOutAPairedDevice)
{
    const Peer a = makePeer("peera00000000000");
    pair(a);
    startServer();
    server->setPairedAddressTest([](const QString& address) { return address == "127.0.0.1"; });
    const quint16 port = *server->port();
    Flood flood(port, 100, 20, 100);
    // The measurement starts only once the handshake limit is really filled; clients timed earlier
    // would meet a server with free places.
    pumpUntil([&] {
        return server->handshakesInProgress() >= TransferServer::kMaxHandshakes && server->anonymousConnections() >= 20;
    });
    ASSERT_GE(server->handshakesInProgress(), TransferServer::kMaxHandshakes);

    qint64 slowest = 0;
    for (int i = 0; i < 5; ++i) {
        received.clear();
        QElapsedTimer took;
        took.start();
        QSslSocket client;
        client.setSslConfiguration(clientConfiguration(&a));
        client.connectToHostEncrypted("127.0.0.1", port);
        client.write(line(message("text_message", a.id)));
        // Also ends when the client has been cut, so a refused exchange fails at once with its
        // error text instead of using up the three seconds.
        pumpUntil([&] { return !received.isEmpty() || client.state() == QAbstractSocket::UnconnectedState; }, 3'000);
        ASSERT_EQ(received.size(), 1) << "exchange " << i
                                      << " during the flood: " << client.errorString().toStdString();
        slowest = std::max(slowest, took.elapsed());
    }
    std::printf("[ figure ] paired client answered within %lld ms during the flood (%d reopened)\n", qlonglong(slowest),
        flood.reopened);
    EXPECT_LT(slowest, 3'000);
    // Connections from a paired device's address may go beyond the general limit, but only by the
    // reserved number.
    EXPECT_LE(server->handshakesInProgress(), TransferServer::kMaxHandshakes + TransferServer::kReservedHandshakes);
}

// At the limit a new connection cuts the oldest one still in its handshake, never one from a paired device's
// address; a single address stays at its own limit.
TEST_F(Server, AtTheLimitTheOldestHandshakeIsCutButNotAPairedDevicesOne)
{
    startServer();
    server->setPairedAddressTest([](const QString& address) { return address == "127.0.0.1"; });
    const quint16 port = *server->port();
    const int limit = TransferServer::kMaxHandshakes;
    std::vector<int> first;
    for (int i = 0; i < limit; ++i)
        first.push_back(silentConnection(QStringLiteral("127.0.1.%1").arg(1 + i / 8), port));
    pumpUntil([&] { return server->handshakesInProgress() == limit; });
    const int paired = silentConnection("127.0.0.1", port);
    // One above the limit shows that the paired address was let in without cutting an older
    // connection. Waiting here also makes it older than all those in `later`.
    pumpUntil([&] { return server->handshakesInProgress() == limit + 1; });

    std::vector<int> later;
    for (int i = 0; i < limit; ++i)
        later.push_back(silentConnection(QStringLiteral("127.0.2.%1").arg(1 + i / 8), port));
    // There are as many new connections as old ones, so each new one has to push out one of
    // `first`. The paired one is older than `later` too, but must be passed over.
    pumpUntil([&] { return std::all_of(first.begin(), first.end(), wasCut); });
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), wasCut));
    EXPECT_FALSE(wasCut(paired));
    EXPECT_FALSE(std::any_of(later.begin(), later.end(), wasCut));
    EXPECT_EQ(server->handshakesInProgress(), limit + 1);

    // A ninth connection from one address is refused; its eight stay.
    const int ninth = silentConnection("127.0.2.1", port);
    pumpUntil([&] { return wasCut(ninth); });
    EXPECT_TRUE(wasCut(ninth));
    EXPECT_FALSE(std::any_of(later.begin(), later.end(), wasCut));

    // A client that begins its handshake at once is served although the limit is reached.
    received.clear();
    EXPECT_EQ(runClient(nullptr, "1.3", {line(message("pair_request", ""))}, [&] { return !received.isEmpty(); }),
        "connected (open)");
    for (int fd : first)
        ::close(fd);
    for (int fd : later)
        ::close(fd);
    ::close(paired);
    ::close(ninth);
}

// A connection whose reading is paused (a receive while its partial files are hashed again) keeps a bounded number of
// bytes and leaves the rest with the sender; resumed, it delivers everything in order.
TEST_F(Server, APausedConnectionKeepsBoundedBytesAndTheSenderWaits)
{
    const Peer a = makePeer("peera00000000000");
    pair(a);
    startServer();
    constexpr qint64 kLimit = 64 * 1024;
    // Becomes null if the connection is destroyed, so the checks on it below also notice a server
    // that dropped the connection.
    QPointer<PeerConnection> taken;
    QByteArray delivered;
    server->registerHandler("text_message", [&](PeerConnection* c, const Json&) {
        taken = c;
        // Taking over and pausing happen in the same handler call, before the event loop runs
        // again. The payload is sent only afterwards and so meets a connection that is already
        // paused.
        c->takeOverForRawBytes([&](const QByteArray& bytes) { delivered += bytes; });
        c->pauseReading(kLimit);
    });
    QSslSocket client;
    client.setSslConfiguration(clientConfiguration(&a));
    client.connectToHostEncrypted("127.0.0.1", *server->port());
    QByteArray payload(64 << 20, 'x');
    // Writes the block number, modulo 256, at the start of each 4096-byte block: offset 4096 gets
    // 1, offset 8192 gets 2, and block 256 starts again at 0. A payload of equal bytes would hide
    // blocks that were swapped.
    for (qsizetype i = 0; i < payload.size(); i += 4096)
        payload[i] = char(i >> 12);
    // Raw bytes follow once the line was taken, as after transfer_accept.
    client.write(line(message("text_message", a.id)));
    pumpUntil([&] { return !taken.isNull(); });
    ASSERT_TRUE(taken);
    client.write(payload);
    pumpUntil([&] { return taken && taken->socket()->bytesAvailable() >= kLimit; });
    ASSERT_TRUE(taken);
    // Gives a server that went on reading the time to show it. Checked at once, the byte count
    // could be low just because little had arrived yet.
    QDeadlineTimer settle(300); // the sender has more than the system's buffers hold: it is kept waiting
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_LE(taken->socket()->bytesAvailable(), kLimit + 64 * 1024);
    // Bytes still held by the client show that the pause reaches back to the sender, and that the
    // payload was not simply taken in somewhere on the server's side.
    EXPECT_GT(client.bytesToWrite() + client.encryptedBytesToWrite(), 0);

    taken->resumeReading();
    pumpUntil([&] { return delivered.size() >= payload.size(); });
    // Compared as a plain truth value, so a failure does not print 64 MiB twice.
    EXPECT_TRUE(delivered == payload);
}

TEST(ServerRules, PresentedCertificateRule)
{
    // "p" is paired and pinned, "nopin" is paired without a pin, and any other id is neither. A
    // pin must match exactly, a paired id without a pin is refused, and an id that is neither
    // passes this rule.
    const auto paired = [](const QString& id) { return id == "p" || id == "nopin"; };
    const auto pinOf = [](const QString& id) -> std::optional<QString> {
        return id == "p" ? std::optional<QString>("fp-p") : std::nullopt;
    };
    EXPECT_TRUE(TransferServer::presentedCertificateAcceptable("p", paired, pinOf, "fp-p"));
    EXPECT_FALSE(TransferServer::presentedCertificateAcceptable("p", paired, pinOf, "fp-x"));
    EXPECT_FALSE(TransferServer::presentedCertificateAcceptable("nopin", paired, pinOf, "fp-x"));
    EXPECT_TRUE(TransferServer::presentedCertificateAcceptable("new", paired, pinOf, "fp-x"));
    EXPECT_EQ(TransferServer::shortFingerprint(std::nullopt), "none");
    EXPECT_EQ(TransferServer::shortFingerprint("abc"), "abc");
    EXPECT_EQ(TransferServer::shortFingerprint("0123456789"), "01234567");
}

namespace {

// A peer's own identity and server, for outgoing connections from the fixture's identity.
struct RemotePeer {
    std::shared_ptr<test::FakeSecureStore> secure = std::make_shared<test::FakeSecureStore>();
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    // Declared before `server`, which is constructed from it; the order of these members must
    // stay.
    IdentityService identity;
    TransferServer server;
    QList<PeerConnection*> accepted;

    explicit RemotePeer(const QString& id)
        : identity(secure, prefs, id)
        , server(identity, [](const QString&) { return false; })
    {
        test::runTask(identity.initialize());
        // Only pair requests are recorded, together with the connection they came on, so a test
        // can look at how the server marked it.
        server.registerHandler("pair_request", [this](PeerConnection* c, const Json&) { accepted << c; });
        server.bindOnce(0);
    }
};

} // namespace

TEST_F(Server, OutgoingConnectionsComparePinsWheneverOneExists)
{
    RemotePeer remote("remote0000000000");
    const quint16 port = *remote.server.port();
    SecureConnector connector(*identity, [this](const QString& id) { return paired.contains(id); });
    auto connect = [&](SecureConnector::Options o) {
        return test::runTask(connector.secureConnect("127.0.0.1", port, std::chrono::seconds(30), o));
    };

    // Unpaired and unpinned: any certificate; the server's is recorded in the pinned PEM form.
    auto conn = connect({.expectedDeviceId = "remote0000000000"});
    EXPECT_EQ(conn->certFingerprint, remote.identity.certFingerprint());
    EXPECT_TRUE(conn->certPem->endsWith("-----END CERTIFICATE-----\n"));
    EXPECT_EQ(IdentityService::fingerprintOfPem(*conn->certPem), remote.identity.certFingerprint());

    identity->pinPeerCert("remote0000000000", remote.identity.certPem());
    EXPECT_NO_THROW(connect({.expectedDeviceId = "remote0000000000"}));
    // Same common name but another key and certificate, so the name still fits and only the
    // comparison with the pin can fail.
    const Peer other = makePeer("remote0000000000");
    identity->pinPeerCert("remote0000000000", other.certPem);
    for (bool isPaired : {false, true}) { // a pin that exists is compared, paired or not
        if (isPaired)
            paired << "remote0000000000";
        try {
            connect({.expectedDeviceId = "remote0000000000"});
            ADD_FAILURE() << "connected despite the pin";
        } catch (const SocketError& e) {
            EXPECT_EQ(e.message(), "Peer cert does not match pinned cert (re-pair required)");
        }
    }
    // The wrong pin is still stored at this point. Without an `expectedDeviceId` there is no id to
    // look a pin up for, so the connection succeeds.
    EXPECT_NO_THROW(connect({})); // no pin check asked for

    // The id is still in `paired` from the second round of the loop, so removing the pin leaves
    // exactly the paired-without-a-pin case.
    identity->unpinPeerCert("remote0000000000"); // paired but without a pin: repair, not pass
    EXPECT_THROW(connect({.expectedDeviceId = "remote0000000000"}), SocketError);

    // Anonymous: the peer's server marks the connection unauthenticated and takes a pair request only.
    auto anon = connect({.anonymous = true});
    anon->socket()->write(line(message("pair_request", "")));
    QDeadlineTimer guard(30'000);
    while (remote.accepted.isEmpty() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(remote.accepted.size(), 1);
    EXPECT_TRUE(remote.accepted[0]->unauthenticated);
}

TEST_F(Server, ConnectToDeviceRetriesOnceWhereTheDeviceMoved)
{
    RemotePeer remote("remote0000000000");
    DeviceInfo where;
    where.id = "remote0000000000";
    where.ipAddress = "127.0.0.1";
    QTcpServer closed; // a port where nothing answers TLS: bound, then closed
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    where.port = closed.serverPort();
    closed.close();
    const auto lookup = [&](const QString& id) { return id == where.id ? std::optional(where) : std::nullopt; };
    const auto isPaired = [](const QString&) { return false; };

    // Before `start` the connector has no identity to connect with, and a call must fail with
    // `StateError` even though the lookup knows the device.
    DeviceConnector connector({.lookup = lookup, .awaitMoved = {}}, "not started");
    EXPECT_THROW(test::runTask(connector.connectToDevice(where.id, std::chrono::seconds(30))), StateError);
    connector.start(*identity, isPaired);
    // Three causes, three outcomes: an id the lookup does not know gives `TransferException`,
    // while a known device whose port is closed, with no `awaitMoved` to ask, gives `SocketError`.
    EXPECT_THROW(test::runTask(connector.connectToDevice("unknown", std::chrono::seconds(30))), TransferException);
    EXPECT_THROW(test::runTask(connector.connectToDevice(where.id, std::chrono::seconds(30))), SocketError);

    DeviceInfo moved = where;
    moved.port = *remote.server.port();
    // The lookup still returns the closed port, so the first attempt fails as above. The second
    // uses the port from `awaitMoved`, and the fingerprint at the end shows that it reached
    // `remote`.
    DeviceConnector following(
        {.lookup = lookup,
            .awaitMoved = [&](QString, DeviceInfo) -> QCoro::Task<std::optional<DeviceInfo>> { co_return moved; }},
        "not started");
    following.start(*identity, isPaired);
    auto conn = test::runTask(following.connectToDevice(where.id, std::chrono::seconds(30)));
    EXPECT_EQ(conn->certFingerprint, remote.identity.certFingerprint());
}
