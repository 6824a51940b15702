// The drive server's naming rules: content types, host aliases, the mount host (with a resolver of the test's own),
// and the volume segment of the mount URL; its life cycle; a GET to a client that stops reading.
#include "local_dir_file_system.h"
#include "run_task.h"

#include "usb/application/dav_server.h"
#include "usb/domain/dav_resource.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavelo::usb {
namespace {

using tavelo::test::pumpUntil;
using tavelo::test::runTask;

TEST(DavServerNames, ContentTypesByExtension)
{
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"a.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"b.heic", "image/heic"},
        {"c.tar.zip", "application/zip"},
        {"d.apk", "application/vnd.android.package-archive"},
        {"e.log", "text/plain"},
        {"clip.MOV", "video/quicktime"},
        {"README", "application/octet-stream"},
        {"f.", "application/octet-stream"},
        {".bashrc", "application/octet-stream"},
        {"g.docx", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guessContentType(QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
}

TEST(DavServerNames, HostAliases)
{
    const struct {
        QString name;
        QString alias;
    } cases[] = {
        {QStringLiteral("Pixel 7 Pro"), QStringLiteral("pixel-7-pro.localhost")},
        {QStringLiteral("  Anna's Pixel (work)!  "), QStringLiteral("anna-s-pixel-work.localhost")},
        {QStringLiteral("Ünïcode—Phone"), QStringLiteral("n-code-phone.localhost")},
        {QStringLiteral("!!!"), QStringLiteral("android.localhost")},
        {QString(), QStringLiteral("android.localhost")},
        {QString(62, QLatin1Char('a')) + QStringLiteral(" b"),
            QString(62, QLatin1Char('a')) + QStringLiteral(".localhost")},
        {QString(70, QLatin1Char('z')), QString(63, QLatin1Char('z')) + QStringLiteral(".localhost")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DavServer::hostAliasFor(c.name), c.alias) << c.name.toStdString();
}

QCoro::Task<QList<QHostAddress>> answer(QList<QHostAddress> addresses)
{
    co_return addresses;
}

HostResolver resolving(QList<QHostAddress> addresses)
{
    return [addresses](QString) { return answer(addresses); };
}

TEST(DavServerNames, MountHostOnlyWhenEveryAddressIsLoopback)
{
    const QString alias = QStringLiteral("pixel.localhost");
    const QHostAddress v4(QStringLiteral("127.0.0.1")), v6(QStringLiteral("::1")), lan(QStringLiteral("192.168.1.2"));
    EXPECT_EQ(runTask(DavServer::chooseMountHost(alias, resolving({v4, v6}))), alias);
    EXPECT_EQ(runTask(DavServer::chooseMountHost(alias, resolving({v4, lan}))), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(runTask(DavServer::chooseMountHost(alias, resolving({}))), QStringLiteral("127.0.0.1"));
}

TEST(DavServerNames, VolumeSegments)
{
    const struct {
        QString name;
        QString segment;
    } cases[] = {
        {QStringLiteral("a/b:c"), QStringLiteral("a%20b%20c")},
        {QString(), QStringLiteral("Android")},
        {QStringLiteral(" %?# "), QStringLiteral("Android")},
        {QStringLiteral("Anna's Pixel (work)"), QStringLiteral("Anna's%20Pixel%20(work)")},
        {QStringLiteral("Tëst\\x"), QStringLiteral("T%C3%ABst%20x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DavServer::_urlSafeVolumeName(c.name), c.segment) << c.name.toStdString();
}

TEST(DavServerLife, StartsOnceOnLoopbackAndStops)
{
    QTemporaryDir folder;
    DavServer server(std::make_shared<tavelo::test::LocalDirFileSystem>(folder.path()), QStringLiteral("a/b:c"),
        {.resolver = resolving({})});
    EXPECT_EQ(server.port(), 0);
    ASSERT_TRUE(runTask(server.start()));
    const QString url = server.mountUrl();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/[a-z0-9]{11}/a%20b%20c$"))
                    .match(url)
                    .hasMatch())
        << url.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{24}$")).match(server.password()).hasMatch());
    ASSERT_TRUE(runTask(server.start())); // a second start changes nothing
    EXPECT_EQ(server.mountUrl(), url);
    server.stop();
    EXPECT_EQ(server.port(), 0);
    EXPECT_FALSE(server.isRunning());
}

// A read whose taken bytes are counted: what the server holds or has handed to the socket.
class CountingStream : public ByteChunkStream {
public:
    CountingStream(std::unique_ptr<ByteChunkStream> inner, qint64& taken)
        : _inner(std::move(inner))
        , _taken(taken)
    {
        connect(_inner.get(), &ByteChunkStream::readyRead, this, &ByteChunkStream::readyRead);
        connect(_inner.get(), &ByteChunkStream::failed, this, &ByteChunkStream::fail);
        connect(_inner.get(), &ByteChunkStream::closed, this, &ByteChunkStream::finish);
    }
    bool hasChunk() const override { return _inner->hasChunk(); }
    qint64 bytesAvailable() const override { return _inner->bytesAvailable(); }
    QByteArray takeChunk() override
    {
        QByteArray bytes = _inner->takeChunk();
        _taken += bytes.size();
        return bytes;
    }

private:
    std::unique_ptr<ByteChunkStream> _inner;
    qint64& _taken;
};

class CountingFs : public tavelo::test::LocalDirFileSystem {
public:
    using LocalDirFileSystem::LocalDirFileSystem;
    std::unique_ptr<ByteChunkStream> read(const QString& path) override
    {
        return std::make_unique<CountingStream>(LocalDirFileSystem::read(path), taken);
    }
    qint64 taken = 0;
};

TEST(DavServerGet, ASlowClientHoldsBackTheRead)
{
    constexpr qint64 kSize = 64 << 20;
    QTemporaryDir folder;
    QFile big(folder.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kSize));
    big.close();
    auto fs = std::make_shared<CountingFs>(folder.path());
    DavServer server(fs, QStringLiteral("Phone"), {.resolver = resolving({})});
    ASSERT_TRUE(runTask(server.start()));

    // A client that asks and then reads nothing: a small receive buffer, bytes left in the kernel.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QString path = server.mountUrl().mid(server.mountUrl().indexOf(QLatin1Char('/'), 7));
    const QByteArray request = "GET " + path.toUtf8() + "/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic "
        + (DavServer::kUser + QLatin1Char(':') + server.password()).toUtf8().toBase64() + "\r\n\r\n";
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), 0), request.size());

    // The server takes no more of the file than the socket's buffers hold.
    EXPECT_FALSE(pumpUntil([&] { return fs->taken >= kSize; }, 1500));
    EXPECT_GT(fs->taken, 0);
    EXPECT_LT(fs->taken, 24 << 20);

    // Once the client reads, the whole file arrives.
    qint64 received = 0;
    std::vector<char> buffer(1 << 20);
    EXPECT_TRUE(pumpUntil([&] {
        for (;;) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n <= 0)
                break;
            received += n;
        }
        return received >= kSize;
    }));
    EXPECT_EQ(fs->taken, kSize);
    ::close(fd);
}

} // namespace
} // namespace tavelo::usb
