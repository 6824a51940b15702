// The HTTP layer against the real curl program, plain and over TLS.

#include "http/http_server.h"
#include "http_test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using tavelo::http::HttpRequest;
using tavelo::http::HttpResponse;
using tavelo::http::HttpServer;
using tavelo::http::HttpServerOptions;
using tavelo::test::curl;
using tavelo::test::CurlRun;
using tavelo::test::pumpUntil;

namespace {

// Comparing 64-character digests keeps a failed EXPECT_EQ from printing megabytes of file data.
QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The parameter picks the transport: false for plain HTTP, true for TLS. GoogleTest builds a new
// fixture for each test, so no server, directory or flag carries over from one to the next.
class HttpCurlTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so `server` may stay null here.
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
            GTEST_SKIP() << "curl is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(dir.isValid());
        // 5,242,883 bytes: the odd 3 keeps the size off block boundaries, and the total stays
        // under the body limit set below, so the upload is accepted.
        fileData = QByteArray(5 * 1024 * 1024 + 3, Qt::Uninitialized);
        // i * 7 alone repeats every 256 bytes; i / 1021 shifts the pattern by one every 1021
        // bytes, so blocks that are lost or swapped change the digest. Byte 1021 is (7147 + 1) &
        // 0xff = 236.
        for (qsizetype i = 0; i < fileData.size(); ++i)
            fileData[i] = char((i * 7 + i / 1021) & 0xff);
        QFile file(dir.filePath("data.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fileData);
        file.close();

        HttpServerOptions options;
        // 8,388,608 bytes, between the file that must pass and the 9,000,000 that
        // ReportsStatusesAndHeaders announces to be refused.
        options.maxBodyBytes = 8 * 1024 * 1024;
        server = std::make_unique<HttpServer>(
            [this](HttpRequest& request, HttpResponse& response) -> QCoro::Task<void> {
                co_await handle(request, response);
            },
            options);
        if (GetParam()) {
            cert = tavelo::test::TestCertificate::make();
            ASSERT_FALSE(cert.certificate.isNull());
            // Port 0 lets the system choose a free port, so `base` can be built only after
            // listen() has succeeded.
            ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0, cert.serverConfiguration()));
            base = QStringLiteral("https://127.0.0.1:%1").arg(server->serverPort());
        } else {
            ASSERT_TRUE(server->listen(QHostAddress::LocalHost));
            base = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
        }
    }

    CurlRun run(QStringList args)
    {
        // curl cannot verify the certificate made for the test; without -k it would end before
        // sending a request.
        if (GetParam())
            args.prepend(QStringLiteral("-k"));
        return curl(args);
    }

    QCoro::Task<void> handle(HttpRequest& request, HttpResponse& response)
    {
        const QByteArray path = request.path();
        if (path == "/file" && (request.method() == "GET" || request.method() == "HEAD")) {
            QFile file(dir.filePath("data.bin"));
            if (!file.open(QIODevice::ReadOnly)) {
                co_await response.send(500);
                co_return;
            }
            response.addHeader("Content-Type", "application/octet-stream");
            // The length is announced before any byte is sent, and writeFrom() must then deliver
            // just as many. HEAD takes the same path, so its Content-Length matches that of GET.
            co_await response.begin(200, file.size());
            co_await response.writeFrom(file, file.size());
        } else if (path == "/upload" && request.method() == "PUT") {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 total = 0;
            // An empty chunk marks the end of the body. The size is added after the chunk is
            // hashed and before the next read replaces it.
            for (QByteArray chunk; !(chunk = co_await request.readSome()).isEmpty(); total += chunk.size())
                hash.addData(chunk);
            sawExpect = request.header("expect");
            co_await response.send(201, QByteArray::number(total) + ' ' + hash.result().toHex(), "text/plain");
        } else if (path == "/big") {
            const QByteArray big = bigBody();
            co_await response.begin(200, big.size());
            // Set before the write, which may suspend. The handler does not return to the event
            // loop in between, so a test that sees the flag while pumping knows that write() has
            // been entered.
            bigQueued = true;
            co_await response.write(big);
        } else if (path == "/hello") {
            co_await response.send(200, "hello " + request.query(), "text/plain; charset=utf-8");
        } else {
            co_await request.drain();
            co_await response.send(404);
        }
    }

    static QByteArray bigBody() { return QByteArray(64 * 1024 * 1024, 'b'); }

    QTemporaryDir dir;
    QByteArray fileData;
    bool bigQueued = false;
    tavelo::test::TestCertificate cert;
    // Declared after `dir` and `cert`, hence destroyed before them: the directory outlasts the
    // server whose handler reads from it.
    std::unique_ptr<HttpServer> server;
    QString base;
    QByteArray sawExpect;
};

TEST_P(HttpCurlTest, DownloadsAFileAndReusesTheConnection)
{
    const QString out = dir.filePath("out.bin");
    // Two transfers in one run: the second must reuse the connection (no new connect).
    const auto result = run({"-o", out, base + "/file", "-o", dir.filePath("hello.txt"), base + "/hello?x=1", "-w",
        "%{http_code} %{num_connects};"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Both bodies go to files, leaving stdout to the -w text, written once per transfer: one new
    // connection, then none.
    EXPECT_EQ(result.out, "200 1;200 0;");
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(sha256Hex(file.readAll()), sha256Hex(fileData));
    QFile hello(dir.filePath("hello.txt"));
    ASSERT_TRUE(hello.open(QIODevice::ReadOnly));
    EXPECT_EQ(hello.readAll(), "hello x=1");
}

TEST_P(HttpCurlTest, UploadsABodyWithExpectContinue)
{
    const auto result
        = run({"-T", dir.filePath("data.bin"), "-H", "Expect: 100-continue", base + "/upload", "-w", " %{http_code}"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Without -o the reply body comes first on stdout, then the -w text: "5242883 <digest> 201".
    EXPECT_EQ(result.out, QByteArray::number(fileData.size()) + ' ' + sha256Hex(fileData) + " 201");
    EXPECT_EQ(sawExpect, "100-continue");
}

TEST_P(HttpCurlTest, ReportsStatusesAndHeaders)
{
    const auto head = run({"-I", base + "/file"});
    ASSERT_EQ(head.exitCode, 0) << head.err.toStdString();
    EXPECT_TRUE(head.out.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(head.out.contains("Content-Length: " + QByteArray::number(fileData.size()) + "\r\n"));

    const auto missing = run({"-o", "/dev/null", "-w", "%{http_code}", base + "/nothing"});
    EXPECT_EQ(missing.out, "404");

    // Larger than the server's body limit: refused from its Content-Length alone.
    const auto tooLarge = run({"-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT", "-H", "Content-Length: 9000000",
        "--data-binary", "x", base + "/upload"});
    // curl sends a single byte of body, so the status can come only from the announced 9,000,000
    // exceeding 8,388,608.
    EXPECT_EQ(tooLarge.out, "413");
}

// The cases of TLS alone.
class HttpsCurlTest : public HttpCurlTest { };

// Over TLS the socket runs on a thread of its own: a response queued whole reaches the client while the event loop is
// held up (64 MiB is far more than the system's socket buffers hold). Plain sockets run on the event loop.
TEST_P(HttpsCurlTest, SendsAQueuedResponseWhileTheEventLoopIsHeldUp)
{
    // Started without waiting, because the event loop must still run to accept the connection and
    // call the handler.
    QProcess client;
    client.start(QStringLiteral("curl"),
        {"-k", "-s", "-o", dir.filePath("big.bin"), "-w", "%{http_code} %{size_download}", base + "/big"});
    ASSERT_TRUE(pumpUntil([&] { return bigQueued; }));
    ASSERT_TRUE(client.waitForFinished(60'000)); // blocks the event loop until curl ends
    EXPECT_EQ(client.readAllStandardOutput(), "200 " + QByteArray::number(bigBody().size()));
    QFile file(dir.filePath("big.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch does not print two 64 MiB arrays.
    EXPECT_TRUE(file.readAll() == bigBody());
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, HttpCurlTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "https" : "http"; });
// A derived fixture does not inherit the TEST_P cases of its base, so this adds just the TLS case
// and repeats none of the others.
INSTANTIATE_TEST_SUITE_P(Tls, HttpsCurlTest, ::testing::Values(true), [](const auto&) { return "https"; });

} // namespace
