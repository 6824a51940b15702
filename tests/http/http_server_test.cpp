// The HTTP layer against raw clients on the loopback interface: parsing limits, keep-alive and pipelining, streamed
// request and response bodies with bounded memory, handler failures, time-outs and TLS.

#include "http/http_server.h"
#include "http_test_support.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryFile>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

using namespace std::chrono_literals;
using tavelo::http::HttpConnectionError;
using tavelo::http::HttpHandler;
using tavelo::http::HttpRequest;
using tavelo::http::HttpResponse;
using tavelo::http::HttpServer;
using tavelo::http::HttpServerOptions;
using tavelo::test::HttpReply;
using tavelo::test::pumpUntil;
using tavelo::test::RawHttpClient;

namespace {

QByteArray pattern(qint64 size, qint64 offset = 0)
{
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[qsizetype(i)] = char(((offset + i) * 131 + (offset + i) / 7919) & 0xff);
    return out;
}

QByteArray get(QByteArrayView path, QByteArrayView extra = {})
{
    return "GET " + path.toByteArray() + " HTTP/1.1\r\nHost: localhost\r\n" + extra.toByteArray() + "\r\n";
}

// Answers every request with its method and target, so a test sees which request a response belongs to.
QCoro::Task<void> echoTarget(HttpRequest& request, HttpResponse& response)
{
    co_await request.drain();
    co_await response.send(200, request.method() + ' ' + request.target(), "text/plain");
}

// The fields the layer puts on every answer, its own refusals included.
void expectEveryAnswersFields(const HttpReply& reply)
{
    EXPECT_EQ(reply.header("cache-control"), "no-store") << reply.status;
    EXPECT_EQ(reply.header("referrer-policy"), "no-referrer") << reply.status;
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff") << reply.status;
}

class HttpServerTest : public ::testing::Test {
protected:
    void start(HttpHandler handler, HttpServerOptions options = {})
    {
        server = std::make_unique<HttpServer>(std::move(handler), options);
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost)) << server->errorString().toStdString();
    }
    RawHttpClient connect()
    {
        RawHttpClient client(server->serverPort());
        EXPECT_TRUE(client.ok);
        return client;
    }

    std::unique_ptr<HttpServer> server;
};

TEST_F(HttpServerTest, RefusesBadRequestsAndClosesTheConnection)
{
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"no request line", "GARBAGE\r\n\r\n", 400},
        {"field without colon", "GET / HTTP/1.1\r\nHost: x\r\nBroken field\r\n\r\n", 400},
        {"non-numeric length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n", 400},
        {"two lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"header too large", "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(20000, 'a') + "\r\n\r\n", 431},
        {"announced body too large", "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + QByteArray(100, 'b'),
            413},
        {"chunked body too large",
            "PUT / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n" + QByteArray(4096, 'c')
                + "\r\n0\r\n\r\n",
            413},
        {"unknown transfer coding", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + get("/smuggled"),
            400},
        {"bad chunk size", "PUT / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
            400},
    };
    QList<QByteArray> served;
    HttpServerOptions options;
    options.maxBodyBytes = 4000;
    start(
        [&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            served.append(request.path());
            co_await request.drain();
            co_await response.send(200);
        },
        options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient client = connect();
        // A second, valid request behind the bad one must not be served.
        client.send(c.request + get("/after"));
        const auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->header("connection"), "close");
        expectEveryAnswersFields(*reply);
        EXPECT_TRUE(client.closedByServer());
        EXPECT_EQ(client.buffer, QByteArray());
    }
    EXPECT_TRUE(served.isEmpty());
}

TEST_F(HttpServerTest, KeepsTheConnectionForSeveralRequestsUntilAskedToClose)
{
    int served = 0;
    start([&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
        ++served;
        EXPECT_EQ(request.peerAddress(), QHostAddress(QHostAddress::LocalHost));
        co_await echoTarget(request, response);
    });
    RawHttpClient client = connect();
    for (const char* path : {"/one", "/two?x=1", "/three"}) {
        client.send(get(path));
        const auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, "GET " + QByteArray(path));
        EXPECT_FALSE(reply->hasHeader("connection"));
    }
    EXPECT_EQ(server->connectionCount(), 1);

    client.send(get("/last", "Connection: close\r\n"));
    const auto last = client.next();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->body, "GET /last");
    EXPECT_EQ(last->header("connection"), "close");
    EXPECT_TRUE(client.closedByServer());
    EXPECT_EQ(served, 4);

    // HTTP/1.0 closes unless it asks for keep-alive.
    RawHttpClient old = connect();
    old.send("GET /old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(old.next());
    old.send("GET /old2 HTTP/1.0\r\n\r\n");
    const auto closing = old.next();
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->body, "GET /old2");
    EXPECT_TRUE(old.closedByServer());
}

TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrder)
{
    start([](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
        // The first request finishes last if requests were served concurrently.
        if (request.path() == "/slow") {
            QTimer timer;
            timer.start(20ms);
            co_await timer;
        }
        co_await echoTarget(request, response);
    });
    RawHttpClient client = connect();
    client.send(get("/slow") + "PUT /put HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello" + get("/third"));
    for (const char* expected : {"GET /slow", "PUT /put", "GET /third"}) {
        const auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, expected);
    }
}

TEST_F(HttpServerTest, StreamsAnUploadToTheHandlerAsItArrives)
{
    constexpr qint64 kSize = 6 * 1024 * 1024;
    const QByteArray upload = pattern(kSize);
    QTemporaryFile stored;
    ASSERT_TRUE(stored.open());
    qint64 firstChunkSeen = -1;
    qint64 largestChunk = 0;
    qint64 sentWhenFirstChunkArrived = -1;
    qint64 clientSent = 0;
    HttpServerOptions options;
    options.maxBodyBytes = tavelo::http::kUnlimitedBody;
    start(
        [&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            if (request.path() == "/file") {
                const qint64 written = co_await request.readInto(stored);
                co_await response.send(201, QByteArray::number(written));
                co_return;
            }
            qint64 total = 0;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (;;) {
                const QByteArray chunk = co_await request.readSome();
                if (chunk.isEmpty())
                    break;
                if (firstChunkSeen < 0) {
                    firstChunkSeen = chunk.size();
                    sentWhenFirstChunkArrived = clientSent;
                }
                largestChunk = std::max<qint64>(largestChunk, chunk.size());
                total += chunk.size();
                hash.addData(chunk);
            }
            EXPECT_TRUE(request.bodyComplete());
            co_await response.send(200, QByteArray::number(total) + ' ' + hash.result().toHex());
        },
        options);
    const QByteArray expected
        = QByteArray::number(kSize) + ' ' + QCryptographicHash::hash(upload, QCryptographicHash::Sha256).toHex();

    // Content-Length body sent in two halves: the handler has bytes before the second half leaves the client.
    RawHttpClient client = connect();
    client.send("PUT /hash HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(kSize) + "\r\n\r\n");
    client.send(upload.left(kSize / 2));
    clientSent = kSize / 2;
    ASSERT_TRUE(pumpUntil([&] { return firstChunkSeen > 0; }));
    client.send(upload.mid(kSize / 2));
    clientSent = kSize;
    auto reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, expected);
    EXPECT_EQ(sentWhenFirstChunkArrived, kSize / 2);
    EXPECT_LE(largestChunk, tavelo::http::kIoBlockBytes);

    // Chunked transfer coding, with 100-continue: the body follows only after the server asked for it.
    client.send("PUT /hash HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n");
    const auto interim = client.next();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    for (qint64 at = 0; at < kSize; at += 1000000) {
        const QByteArray part = upload.mid(at, 1000000);
        client.send(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
    }
    client.send("0\r\n\r\n");
    reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, expected);

    // Straight into a file.
    client.send("POST /file HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(kSize) + "\r\n\r\n" + upload);
    reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->body, QByteArray::number(kSize));
    stored.seek(0);
    EXPECT_TRUE(stored.readAll() == upload);
}

TEST_F(HttpServerTest, SkipsASmallUnreadBodyButClosesOnALargeOne)
{
    start([](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
        const int status = request.path() == "/refused" ? 404 : 200;
        co_await response.send(status, request.target());
    });
    RawHttpClient client = connect();
    client.send("PUT /small HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789" + get("/next"));
    ASSERT_TRUE(client.next());
    const auto next = client.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "/next");

    // Nothing is read on behalf of a refused request, however small its body: the connection closes after the answer.
    RawHttpClient refused = connect();
    refused.send("PUT /refused HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123");
    const auto refusal = refused.next();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 404);
    EXPECT_EQ(refusal->header("connection"), "close");
    refused.send("456789" + get("/after"));
    EXPECT_TRUE(refused.closedByServer());
    EXPECT_EQ(refused.buffer, QByteArray());

    // A large rest after a successful answer is not read either.
    RawHttpClient large = connect();
    large.send("PUT /large HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n0123");
    const auto answer = large.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->header("connection"), "close");
    EXPECT_TRUE(large.closedByServer());

    // An announced upload that the client holds back until 100 Continue is never waited for.
    client.send("PUT /held HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\nExpect: 100-continue\r\n\r\n");
    const auto held = client.next();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 200);
    EXPECT_EQ(held->header("connection"), "close");
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(HttpServerTest, StreamsALargeResponseWithBoundedMemoryToASlowReader)
{
    constexpr qint64 kSize = 32 * 1024 * 1024;
    constexpr qint64 kChunk = 256 * 1024;
    HttpServerOptions options;
    options.writeHighWaterBytes = 512 * 1024;
    qint64 mostQueued = 0;
    qint64 produced = 0;
    start(
        [&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
            co_await response.begin(200, kSize);
            for (qint64 at = 0; at < kSize; at += kChunk) {
                co_await response.write(pattern(kChunk, at));
                produced += kChunk;
                mostQueued = std::max(mostQueued, response.queuedBytes());
            }
            EXPECT_TRUE(response.finished());
        },
        options);
    RawHttpClient client = connect();
    client.socket->setReadBufferSize(64 * 1024);
    client.send(get("/big"));
    // The client reads in small steps; the server may only run ahead by what the kernel buffers hold.
    qint64 received = 0;
    qint64 mostAhead = 0;
    QByteArray header;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QByteArray bytes = client.socket->read(64 * 1024);
            if (header.isEmpty() || !header.contains("\r\n\r\n")) {
                header += bytes;
                const qsizetype end = header.indexOf("\r\n\r\n");
                if (end >= 0) {
                    hash.addData(header.mid(end + 4));
                    received += header.size() - end - 4;
                    header.truncate(end + 4);
                }
            } else {
                hash.addData(bytes);
                received += bytes.size();
            }
            mostAhead = std::max(mostAhead, produced - received);
            return received >= kSize;
        },
        120000));
    EXPECT_TRUE(header.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(header.contains("Content-Length: " + QByteArray::number(kSize)));
    EXPECT_EQ(received, kSize);
    EXPECT_EQ(hash.result(), QCryptographicHash::hash(pattern(kSize), QCryptographicHash::Sha256));
    EXPECT_LE(mostQueued, options.writeHighWaterBytes + kChunk);
    // Without back-pressure the whole body would be produced at once.
    EXPECT_LT(mostAhead, kSize / 2);
}

TEST_F(HttpServerTest, SendsExactlyTheAnnouncedLengthFromADevice)
{
    const QByteArray data = pattern(3 * 1024 * 1024 + 17);
    start([&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
        QBuffer source;
        source.setData(data);
        source.open(QIODevice::ReadOnly);
        if (request.path() == "/short") {
            // The source holds less than announced (a file that shrank): the client must see a cut connection.
            co_await response.begin(200, data.size() + 100);
            co_await response.writeFrom(source, data.size() + 100);
            co_return;
        }
        // The source holds more than announced (a file that grew): only the announced bytes go out.
        co_await response.begin(200, data.size() - 17);
        co_await response.writeFrom(source, data.size() - 17);
    });
    RawHttpClient client = connect();
    client.send(get("/exact") + "HEAD /exact HTTP/1.1\r\nHost: x\r\n\r\n");
    auto reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, data.left(data.size() - 17));
    reply = client.next(true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header("content-length"), QByteArray::number(data.size() - 17));

    client.send(get("/short"));
    EXPECT_FALSE(client.next());
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(HttpServerTest, AnswersHandlerFailures)
{
    start([](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
        if (request.path() == "/silent")
            co_return;
        if (request.path() == "/throws")
            throw std::runtime_error("broken");
        if (request.path() == "/bad-header") {
            response.addHeader("X-Injected", "a\r\nSet-Cookie: b");
            co_return;
        }
        // Announces more than it writes.
        co_await response.begin(200, 10);
        co_await response.write("12345");
    });
    RawHttpClient client = connect();
    for (const char* path : {"/silent", "/throws", "/bad-header"}) {
        SCOPED_TRACE(path);
        client.send(get(path));
        const auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 500);
        EXPECT_FALSE(reply->hasHeader("set-cookie"));
    }
    client.send(get("/short"));
    EXPECT_FALSE(client.next());
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(HttpServerTest, ClosesIdleConnectionsAndAnswers408ToAStalledHead)
{
    HttpServerOptions options;
    options.idleTimeout = 250ms;
    start(echoTarget, options);
    RawHttpClient silent = connect();
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_EQ(silent.buffer, QByteArray());

    RawHttpClient stalled = connect();
    stalled.send("GET /partial HTTP/1.1\r\nHo");
    const auto reply = stalled.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 408);
    expectEveryAnswersFields(*reply);
    EXPECT_TRUE(stalled.closedByServer());
}

TEST_F(HttpServerTest, AHeadThatKeepsTricklingIsCutAtItsDeadline)
{
    // Bytes come far more often than the idle time-out: only the deadline of the whole head ends it.
    HttpServerOptions options;
    options.idleTimeout = 60s;
    options.headTimeout = 300ms;
    start(echoTarget, options);
    RawHttpClient client = connect();
    const QByteArray head = get("/slow"); // a byte at most every 20 ms: longer than the deadline in all
    QTimer trickle;
    qsizetype sent = 0;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (sent < head.size() - 1)
            client.send(head.mid(sent++, 1));
    });
    trickle.start(20);
    const auto reply = client.next();
    trickle.stop();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 408);
    EXPECT_TRUE(client.closedByServer());

    // A keep-alive connection may wait between requests: the deadline starts with the next head's first byte.
    RawHttpClient kept = connect();
    kept.send(get("/first"));
    ASSERT_TRUE(kept.next());
    QTimer::singleShot(500ms, [&] { kept.send(get("/later")); });
    const auto later = kept.next();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->body, "GET /later");
}

TEST_F(HttpServerTest, PastTheLimitsAnIdleConnectionMakesRoom)
{
    HttpServerOptions options;
    options.maxConnections = 3;
    options.maxConnectionsPerAddress = 2;
    bool released = false;
    int holding = 0;
    start(
        [&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            if (request.path() == "/hold") {
                ++holding;
                while (!released)
                    co_await QCoro::sleepFor(5ms);
            }
            co_await response.send(200, request.target(), "text/plain");
        },
        options);
    // A newcomer that is to make room has sent its first bytes (one that has sent nothing only takes a free place).
    const auto open = [&](const char* from, bool speaks = false) {
        auto client = std::make_unique<RawHttpClient>(server->serverPort(), QSslCertificate(), QHostAddress(from));
        EXPECT_TRUE(client->ok) << from;
        if (speaks)
            client->send("GET ");
        return client;
    };
    // A bare socket that sends a byte: Qt's client may not even report a connection that the server resets at once.
    const auto cutOnArrival = [&](quint32 from) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(from)}, .sin_zero = {}};
        sockaddr_in remote{.sin_family = AF_INET,
            .sin_port = htons(server->serverPort()),
            .sin_addr = {htonl(0x7f000001)},
            .sin_zero = {}};
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
        ::send(fd, "G", 1, 0);
        const bool cut = pumpUntil([&] {
            char byte;
            const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
        });
        ::close(fd);
        return cut;
    };
    const auto hold = [&](RawHttpClient& client, bool spoke = false) {
        const int before = holding;
        client.send(get("/hold").mid(spoke ? 4 : 0));
        return pumpUntil([&] { return holding == before + 1; });
    };

    auto a1 = open("127.0.0.2");
    ASSERT_TRUE(hold(*a1));
    auto a2 = open("127.0.0.2");
    ASSERT_TRUE(pumpUntil([&] { return server->connectionCount() == 2; }));
    // Its own address's oldest idle connection gives way; the one with a request in progress stays.
    auto a3 = open("127.0.0.2", true);
    EXPECT_TRUE(a2->closedByServer());
    ASSERT_TRUE(pumpUntil([&] { return server->connectionCount() == 2; }));
    auto b1 = open("127.0.0.3");
    ASSERT_TRUE(pumpUntil([&] { return server->connectionCount() == 3; }));
    // Past the limit in all, the address that holds the most gives its oldest idle connection.
    auto c1 = open("127.0.0.4", true);
    EXPECT_TRUE(a3->closedByServer());
    // Every address now holds one: a second one from any of them takes the place of its own address's idle one, and
    // is cut when there is none (it pushes no other address's connection out).
    auto b2 = open("127.0.0.3", true);
    EXPECT_TRUE(b1->closedByServer());
    EXPECT_TRUE(cutOnArrival(0x7f000002));
    EXPECT_EQ(server->connectionCount(), 3);
    ASSERT_TRUE(hold(*b2, true));
    ASSERT_TRUE(hold(*c1, true));
    // Every place has a request in progress: the newcomer is cut.
    EXPECT_TRUE(cutOnArrival(0x7f000005));
    EXPECT_EQ(server->connectionCount(), 3);

    released = true;
    for (RawHttpClient* client : {a1.get(), b2.get(), c1.get()}) {
        const auto reply = client->next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, "/hold");
    }
    // Between requests a kept connection is idle again: the oldest of them makes room.
    auto e1 = open("127.0.0.6", true);
    EXPECT_TRUE(a1->closedByServer());
    e1->send(get("/e").mid(4));
    const auto reply = e1->next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "/e");
}

// A bare socket connected from `from` (a loopback address in host order), non-blocking.
int rawConnect(quint32 from, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(from)}, .sin_zero = {}};
    sockaddr_in remote{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(0x7f000001)}, .sin_zero = {}};
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
    return fd;
}

// An answer is owed until the socket has taken its last byte: a kept-alive connection whose answer still waits in
// the queue is not cut to make room, however many newcomers with requests arrive.
TEST_F(HttpServerTest, AnAnswerStillQueuedIsNeverCutToMakeRoom)
{
    HttpServerOptions options;
    options.maxConnections = 2;
    options.writeHighWaterBytes = 64 * 1024 * 1024; // the handler queues the whole answer and returns
    const QByteArray big = pattern(16 * 1024 * 1024);
    bool answered = false;
    start(
        [&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            const bool isBig = request.path() == "/big";
            const QByteArray body = isBig ? big : request.path();
            co_await response.send(200, body);
            if (isBig)
                answered = true;
        },
        options);
    RawHttpClient reader(server->serverPort(), QSslCertificate(), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(reader.ok);
    reader.socket->setReadBufferSize(64 * 1024); // reads nothing more until asked
    reader.send(get("/big"));
    // The handler is done; most of the answer is still queued, the client reads nothing.
    ASSERT_TRUE(pumpUntil([&] { return answered; }));

    // Newcomers from other addresses send a request each, and stay.
    int served = 0;
    std::vector<std::unique_ptr<RawHttpClient>> others;
    for (int i = 0; i < 12; ++i) {
        others.push_back(std::make_unique<RawHttpClient>(
            server->serverPort(), QSslCertificate(), QHostAddress(QStringLiteral("127.0.0.%1").arg(3 + i % 4))));
        others.back()->send(get("/small"));
        if (const auto reply = others.back()->next(); reply && reply->body == "/small")
            ++served;
    }
    reader.socket->setReadBufferSize(0);
    const auto reply = reader.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.size(), big.size());
    EXPECT_TRUE(reply->body == big);
    EXPECT_GT(served, 0); // the other place served them meanwhile
}

// Clients whose requests are refused without reading their bodies (here: no credentials) hold no place while they
// trickle those bodies: a client with credentials gets in.
TEST_F(HttpServerTest, RefusedClientsTricklingBodiesDoNotKeepAClientOut)
{
    HttpServerOptions options;
    options.maxConnections = 4;
    start(
        [&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            if (request.header("authorization") != "yes")
                co_return co_await response.send(401);
            co_await request.drain();
            co_await response.send(200, "in");
        },
        options);
    std::vector<std::unique_ptr<RawHttpClient>> refused;
    for (int i = 0; i < 4; ++i) {
        auto client = std::make_unique<RawHttpClient>(
            server->serverPort(), QSslCertificate(), QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 2)));
        ASSERT_TRUE(client->ok);
        client->send("PUT /f HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\nx");
        const auto reply = client->next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401);
        EXPECT_EQ(reply->header("connection"), "close");
        client->send("y"); // a byte now and then
        refused.push_back(std::move(client));
    }
    for (int round = 0; round < 3; ++round) {
        RawHttpClient client(server->serverPort(), QSslCertificate(), QHostAddress("127.0.0.9"));
        ASSERT_TRUE(client.ok);
        client.send(get("/", "Authorization: yes\r\n"));
        const auto reply = client.next();
        ASSERT_TRUE(reply) << round;
        EXPECT_EQ(reply->body, "in");
        for (const auto& r : refused)
            r->send("z");
    }
}

// 64 silent connections, two from each of 32 addresses, fill every place: a browser's two parallel connections
// from another address are both served (neither is cut for its address holding as many as the others).
TEST_F(HttpServerTest, ABrowsersTwoConnectionsGetInAmongACrowdHoldingTwoPerAddress)
{
    HttpServerOptions options;
    options.maxConnections = 64;
    options.maxConnectionsPerAddress = 16;
    start(echoTarget, options);
    std::vector<int> crowd;
    for (int i = 0; i < 64; ++i)
        crowd.push_back(rawConnect(0x7f000100 + 1 + i / 2, server->serverPort()));
    ASSERT_TRUE(pumpUntil([&] { return server->connectionCount() == 64; }));

    RawHttpClient first(server->serverPort(), QSslCertificate(), QHostAddress("127.0.0.9"));
    RawHttpClient second(server->serverPort(), QSslCertificate(), QHostAddress("127.0.0.9"));
    ASSERT_TRUE(first.ok && second.ok);
    first.send(get("/page"));
    second.send(get("/icon"));
    const auto page = first.next();
    const auto icon = second.next();
    ASSERT_TRUE(page);
    ASSERT_TRUE(icon);
    EXPECT_EQ(page->body, "GET /page");
    EXPECT_EQ(icon->body, "GET /icon");
    // Once served, the browser keeps its idle connections while the crowd comes back.
    for (int i = 0; i < 8; ++i) {
        ::close(crowd[std::size_t(i)]);
        crowd[std::size_t(i)] = rawConnect(0x7f000100 + 1 + i / 2, server->serverPort());
    }
    first.send(get("/again"));
    const auto again = first.next();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "GET /again");
    for (const int fd : crowd)
        ::close(fd);
}

// A client's connection, then 1,500 silent ones from one address, more than the server keeps waiting for admission,
// each opened again as soon as the server drops it: the client's request is answered all the same.
TEST_F(HttpServerTest, AHeldFloodFromOneAddressDoesNotKeepAnotherAddressOut)
{
    constexpr int kFlood = 1500;
    // Both ends of the flood's connections are this process's descriptors.
    const tavelo::test::DescriptorLimit limit(4096);
    ASSERT_TRUE(limit.ok) << "the hard limit of open files is below 4096";
    start(echoTarget);
    const quint16 port = server->serverPort();

    // Connected and its request sent before the server takes any connection: it waits with the flood.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in from{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(0x7f000003)}, .sin_zero = {}};
    const sockaddr_in to{
        .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(0x7f000001)}, .sin_zero = {}};
    ASSERT_EQ(::bind(client, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    const QByteArray request = get("/other");
    ASSERT_EQ(::send(client, request.constData(), size_t(request.size()), 0), request.size());

    std::vector<int> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.push_back(rawConnect(0x7f000002, port));
    const auto holdFlood = [&] {
        for (int& fd : flood) {
            char byte;
            const ssize_t got = ::recv(fd, &byte, 1, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(fd);
                fd = rawConnect(0x7f000002, port);
            }
        }
    };
    QByteArray answer;
    bool ended = false;
    EXPECT_TRUE(pumpUntil([&] {
        holdFlood();
        char buffer[4096];
        for (ssize_t got; (got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) != 0;) {
            if (got < 0) {
                ended = errno != EAGAIN && errno != EWOULDBLOCK;
                break;
            }
            answer.append(buffer, qsizetype(got));
        }
        return ended || answer.endsWith("GET /other");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK") && answer.endsWith("GET /other")) << answer.toStdString();
    ::close(client);
    for (const int fd : flood)
        ::close(fd);
}

// While the process has no descriptor left, accepting fails; once some are free again, the server takes connections
// as before, also when running out was its listening socket's first failure.
TEST_F(HttpServerTest, AcceptingGoesOnAfterTheProcessRanOutOfDescriptors)
{
    // Another server serves a request first: what runs without descriptors has run once with them (a sanitized build
    // checks each type of object once, and the check needs a descriptor); what earlier tests left runs now too.
    {
        HttpServer other(echoTarget);
        ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
        RawHttpClient client(other.serverPort());
        ASSERT_TRUE(client.ok);
        client.send(get("/other"));
        const auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->body, "GET /other");
    }
    tavelo::test::drainEvents();
    start(echoTarget);
    const quint16 port = server->serverPort();
    {
        const tavelo::test::DescriptorLimit limit(QDir(QStringLiteral("/proc/self/fd")).count() + 64);
        ASSERT_TRUE(limit.ok);
        // The client ends take every descriptor left: the server's accept fails.
        std::vector<int> held;
        for (int fd = 0; fd >= 0 && held.size() < 4096;) {
            fd = rawConnect(0x7f000002, port);
            if (fd >= 0)
                held.push_back(fd);
        }
        ASSERT_GT(held.size(), 0u);
        tavelo::test::drainEvents();
        for (const int fd : held)
            ::close(fd);
    }
    RawHttpClient client(port, QSslCertificate(), QHostAddress("127.0.0.3"));
    ASSERT_TRUE(client.ok);
    client.send(get("/after"));
    const auto reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "GET /after");
}

TEST_F(HttpServerTest, CloseCutsOpenConnectionsAndFailsTheirHandlers)
{
    bool handlerSawFailure = false;
    bool writing = false;
    start([&](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
        try {
            co_await response.begin(200, qint64(1) << 32);
            writing = true;
            for (;;)
                co_await response.write(QByteArray(1024 * 1024, 'x'));
        } catch (const HttpConnectionError&) {
            handlerSawFailure = true;
        }
    });
    RawHttpClient client = connect();
    client.socket->setReadBufferSize(1024);
    client.send(get("/endless"));
    ASSERT_TRUE(pumpUntil([&] { return writing; }));
    server->close();
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(pumpUntil([&] { return handlerSawFailure; }));
    EXPECT_TRUE(pumpUntil([&] {
        client.socket->readAll();
        return client.socket->state() == QAbstractSocket::UnconnectedState;
    }));
}

TEST_F(HttpServerTest, ServesOverTlsWithTheGivenConfiguration)
{
    const auto cert = tavelo::test::TestCertificate::make();
    ASSERT_FALSE(cert.certificate.isNull());
    ASSERT_FALSE(cert.key.isNull());
    HttpServerOptions options;
    options.writeHighWaterBytes = 256 * 1024;
    qint64 mostQueued = 0;
    constexpr qint64 kSize = 8 * 1024 * 1024;
    server = std::make_unique<HttpServer>(
        [&](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
            const QByteArray body = co_await request.readAll(1024);
            co_await response.begin(200, kSize + body.size());
            co_await response.write(body);
            for (qint64 at = 0; at < kSize; at += 128 * 1024) {
                co_await response.write(pattern(128 * 1024, at));
                mostQueued = std::max(mostQueued, response.queuedBytes());
            }
        },
        options);
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0, cert.serverConfiguration()));

    RawHttpClient client(server->serverPort(), cert.certificate);
    ASSERT_TRUE(client.ok);
    for (int i = 0; i < 2; ++i) {
        client.send("POST /tls HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n\r\nping");
        const auto reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body.left(4), "ping");
        EXPECT_TRUE(reply->body.mid(4) == pattern(kSize));
    }
    EXPECT_LE(mostQueued, 2 * (options.writeHighWaterBytes + 128 * 1024));

    // A plain-text client gets no HTTP answer from the TLS port.
    RawHttpClient plain = connect();
    plain.send(get("/"));
    EXPECT_TRUE(plain.closedByServer());
    EXPECT_FALSE(plain.buffer.startsWith("HTTP/"));
}

TEST_F(HttpServerTest, TlsConnectionsThatNeverHandshakeCannotKeepClientsOut)
{
    const auto cert = tavelo::test::TestCertificate::make();
    ASSERT_FALSE(cert.certificate.isNull());
    HttpServerOptions options;
    options.maxConnections = 4;
    options.handshakeTimeout = 300ms;
    server = std::make_unique<HttpServer>(echoTarget, options);
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0, cert.serverConfiguration()));

    // Clients that leave before their handshake free their places at once.
    {
        std::vector<std::unique_ptr<RawHttpClient>> leaving;
        for (int i = 0; i < 12; ++i)
            leaving.push_back(std::make_unique<RawHttpClient>(server->serverPort()));
    }
    ASSERT_TRUE(pumpUntil([&] { return server->connectionCount() == 0; }));

    // Silent ones fill every place; a TLS client is served all the same, and the silent ones end at their deadline.
    std::vector<std::unique_ptr<RawHttpClient>> silent;
    for (int i = 0; i < 4; ++i)
        silent.push_back(std::make_unique<RawHttpClient>(server->serverPort()));
    ASSERT_TRUE(pumpUntil([&] { return server->connectionCount() == 4; }));
    RawHttpClient client(server->serverPort(), cert.certificate);
    ASSERT_TRUE(client.ok);
    client.send(get("/served"));
    const auto reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "GET /served");
    for (const auto& s : silent)
        EXPECT_TRUE(s->closedByServer());
    EXPECT_EQ(server->connectionCount(), 1);
}

} // namespace
