// The drive server's naming rules: content types, host aliases, the mount host (with a resolver of the test's own),
// and the volume segment of the mount URL; its life cycle; a GET to a client that stops reading; uploads that overlap
// other changes (held back by their last bytes), tags of rewrites in one second, the lock of an unmapped member, and
// the Depth and Destination rules.
#include "fake_clock.h"
#include "local_dir_file_system.h"
#include "run_task.h"

#include "usb/application/dav_server.h"
#include "usb/domain/dav_resource.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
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

// ---------------------------------------------------------------------------------------------------------------------
// Requests over a real socket, so that a test can hold an upload's last bytes back while other requests run.

class Client {
public:
    explicit Client(const DavServer& server)
        : _base(server.mountUrl().mid(server.mountUrl().indexOf(QLatin1Char('/'), 7)).toUtf8())
        , _auth("Basic " + (DavServer::kUser + QLatin1Char(':') + server.password()).toUtf8().toBase64())
    {
        _socket.connectToHost(QHostAddress::LocalHost, server.port());
        EXPECT_TRUE(pumpUntil([&] { return _socket.state() == QAbstractSocket::ConnectedState; }));
    }
    // Sends the request with the first `sent` bytes of its body (all of them when negative).
    void begin(const QByteArray& method, const QString& relative, const QList<QByteArray>& headers,
        const QByteArray& body = {}, qint64 sent = -1)
    {
        QByteArray head = method + ' ' + _base + relative.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
            + _auth + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        for (const QByteArray& header : headers)
            head += header + "\r\n";
        _rest = sent < 0 ? QByteArray() : body.mid(sent);
        write(head + "\r\n" + (sent < 0 ? body : body.left(sent)));
    }
    // Sends the bytes held back.
    void finish() { write(std::exchange(_rest, {})); }
    // The status of the answer, 0 when none came; its header lines in `head`.
    int status(QByteArray* head = nullptr)
    {
        pumpUntil([&] {
            _received += _socket.readAll();
            return _received.contains("\r\n\r\n") || _socket.state() != QAbstractSocket::ConnectedState;
        });
        if (head)
            *head = _received.left(_received.indexOf("\r\n\r\n") + 2);
        return _received.startsWith("HTTP/1.1 ") ? _received.mid(9, 3).toInt() : 0;
    }
    bool answered()
    {
        QCoreApplication::processEvents();
        _received += _socket.readAll();
        return !_received.isEmpty();
    }

private:
    void write(const QByteArray& bytes)
    {
        _socket.write(bytes);
        EXPECT_TRUE(pumpUntil([&] { return _socket.bytesToWrite() == 0; }));
    }

    QTcpSocket _socket;
    QByteArray _base, _auth, _rest, _received;
};

struct Drive {
    QTemporaryDir dir;
    tavelo::test::FakeClock clock;
    DavServer server;

    // `caseBlind`: the storage ignores letter case, as a phone's does.
    explicit Drive(bool caseBlind = false)
        : server(std::make_shared<tavelo::test::LocalDirFileSystem>(dir.path(), caseBlind), QStringLiteral("Phone"),
            {.clock = &clock, .resolver = resolving({})})
    {
        EXPECT_TRUE(runTask(server.start()));
    }
    // The Destination header naming `relative` on this drive.
    QByteArray destination(const QString& relative) const
    {
        return "Destination: " + (server.mountUrl() + relative).toUtf8();
    }
    QString at(const QString& relative) const { return dir.path() + relative; }
    // One whole request; its status.
    int call(const QByteArray& method, const QString& relative, const QList<QByteArray>& headers = {},
        const QByteArray& body = {}, QByteArray* head = nullptr)
    {
        Client client(server);
        client.begin(method, relative, headers, body);
        return client.status(head);
    }
    QByteArray etag(const QString& relative)
    {
        QByteArray head;
        call("HEAD", relative, {}, {}, &head);
        const qsizetype at = head.toLower().indexOf("\r\netag: ");
        return at < 0 ? QByteArray() : head.mid(at + 8, head.indexOf("\r\n", at + 2) - at - 8);
    }
    // Uploads staged and not yet in place, below `relative`.
    int staged(const QString& relative = {}) const
    {
        int count = 0;
        QDirIterator it(at(relative), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            count += it.next().endsWith(QLatin1String(".tavelo-part"));
        return count;
    }
};

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void setModified(const QString& path, const QDateTime& at)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append) && f.setFileTime(at, QFileDevice::FileModificationTime));
}

// A file written an hour ago unless told otherwise.
void plant(const QString& path, const QByteArray& content, qint64 ageSeconds = 3600)
{
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    setModified(path, QDateTime::currentDateTime().addSecs(-ageSeconds));
}

constexpr qint64 kBody = 256 * 1024;

// Two uploads of one path under the same condition overlap: each sends all but its last bytes, then the first ends,
// then the second. The condition held for both when they began; only one may have its bytes put in place.
TEST(DavServerRaces, OfTwoOverlappingConditionalUploadsExactlyOneLands)
{
    struct Case {
        const char* name;
        bool existing;
        QByteArray condition; // "ETAG" stands for the file's current tag
    };
    for (const Case& c :
        {Case{"If-Match of one tag", true, "If-Match: ETAG"}, Case{"If-None-Match *", false, "If-None-Match: *"},
            Case{"If header with the tag", true, "If: ([ETAG])"}}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            Drive d;
            if (c.existing)
                plant(d.at("/doc.bin"), "original");
            d.clock.setMs(QDateTime::currentMSecsSinceEpoch());
            QByteArray condition = c.condition;
            condition.replace("ETAG", d.etag("/doc.bin"));
            const QByteArray first(kBody, 'a'), second(kBody, 'b');
            Client one(d.server), two(d.server);
            one.begin("PUT", "/doc.bin", {condition}, first, kBody - 10);
            ASSERT_TRUE(pumpUntil([&] { return d.staged() >= 1; }, 3000));
            two.begin("PUT", "/doc.bin", {condition}, second, kBody - 10);
            pumpUntil([&] { return d.staged() >= 2; }, 3000);
            one.finish();
            const int a = one.status();
            two.finish();
            const int b = two.status();
            EXPECT_TRUE((a / 100 == 2) != (b / 100 == 2)) << a << " and " << b;
            const bool firstWon = a / 100 == 2;
            EXPECT_EQ(firstWon ? a : b, c.existing ? 204 : 201);
            EXPECT_EQ(firstWon ? b : a, 412);
            EXPECT_EQ(contentOf(d.at("/doc.bin")), firstWon ? first : second);
            EXPECT_EQ(d.staged(), 0);
        }
    }
}

// A lock granted while an upload is under way binds it when it ends: 423, and nothing of it stays.
TEST(DavServerRaces, ALockGrantedDuringAnUploadBindsIt)
{
    const QByteArray lockBody = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                                "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
    struct Case {
        const char* name;
        QByteArray depth;
        bool existing;
    };
    for (const Case& c : {Case{"new member, Depth 0", "Depth: 0", false},
             Case{"existing member, Depth infinity", "Depth: infinity", true}}) {
        SCOPED_TRACE(c.name);
        Drive d;
        QDir().mkpath(d.at("/box"));
        if (c.existing)
            plant(d.at("/box/a.txt"), "kept");
        Client upload(d.server);
        upload.begin("PUT", "/box/a.txt", {}, QByteArray(kBody, 'u'), kBody - 10);
        ASSERT_TRUE(pumpUntil([&] { return d.staged() >= 1; }, 3000));
        EXPECT_EQ(d.call("LOCK", "/box", {c.depth}, lockBody), 200);
        upload.finish();
        EXPECT_EQ(upload.status(), 423);
        EXPECT_EQ(contentOf(d.at("/box/a.txt")), c.existing ? QByteArray("kept") : QByteArray("<missing>"));
        EXPECT_EQ(d.staged(), 0);
    }
}

// A same-size rewrite within one modification second: the old tag no longer passes If-Match, nor keeps a GET at 304.
TEST(DavServerTags, ARewriteInTheSameSecondChangesTheTag)
{
    Drive d;
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    plant(d.at("/cond.txt"), "first");
    setModified(d.at("/cond.txt"), second);
    d.clock.setMs(QDateTime::currentMSecsSinceEpoch());
    const QByteArray old = d.etag("/cond.txt");
    ASSERT_FALSE(old.startsWith("W/")) << old.constData(); // an hour old: strong

    EXPECT_EQ(d.call("PUT", "/cond.txt", {}, "again"), 204);
    setModified(d.at("/cond.txt"), second); // the same second, the same size
    EXPECT_NE(d.etag("/cond.txt"), old);
    EXPECT_EQ(d.call("PUT", "/cond.txt", {"If-Match: " + old}, "third"), 412);
    EXPECT_EQ(d.call("GET", "/cond.txt", {"If-None-Match: " + old}), 200);
    EXPECT_EQ(contentOf(d.at("/cond.txt")), "again");

    // A file modified in the second just past may change again unseen: its tag is weak, and If-Match never takes it.
    d.clock.setMs(second.toMSecsSinceEpoch() + 1500);
    const QByteArray recent = d.etag("/cond.txt");
    EXPECT_TRUE(recent.startsWith("W/\"")) << recent.constData();
    EXPECT_EQ(d.call("PUT", "/cond.txt", {"If-Match: " + recent}, "fourt"), 412);
    EXPECT_EQ(d.call("GET", "/cond.txt", {"If-None-Match: " + recent.mid(2)}), 304); // weak comparison
    d.clock.setMs(second.toMSecsSinceEpoch() + 2000);
    const QByteArray settled = d.etag("/cond.txt");
    EXPECT_FALSE(settled.startsWith("W/")) << settled.constData();
    EXPECT_EQ(d.call("PUT", "/cond.txt", {"If-Match: " + settled}, "fifth"), 204);
}

// A tag read while weak names the bytes of that moment only: the phone may rewrite the file in the same second with
// the same size, unseen, and once the tag is strong the weak one validates nothing.
TEST(DavServerTags, ATagReadWhileWeakValidatesNothingOnceStrong)
{
    Drive d;
    const QDateTime second = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    plant(d.at("/doc.txt"), "first");
    setModified(d.at("/doc.txt"), second);
    d.clock.setMs(second.toMSecsSinceEpoch() + 500);
    const QByteArray weak = d.etag("/doc.txt");
    ASSERT_TRUE(weak.startsWith("W/\"")) << weak.constData();
    plant(d.at("/doc.txt"), "phone"); // the phone's own change, in the same second
    setModified(d.at("/doc.txt"), second);

    d.clock.setMs(second.toMSecsSinceEpoch() + 3500);
    EXPECT_EQ(d.call("GET", "/doc.txt", {"If-None-Match: " + weak}), 200);
    for (const QByteArray& condition :
        {"If-Match: " + weak.mid(2), "If: ([" + weak + "])", "If: ([" + weak.mid(2) + "])"}) {
        SCOPED_TRACE(condition.constData());
        EXPECT_EQ(d.call("PUT", "/doc.txt", {condition}, "mine!"), 412);
    }
    EXPECT_EQ(contentOf(d.at("/doc.txt")), "phone");
}

// An upload into a folder that a COPY or a MOVE takes meanwhile: no staged byte goes along, and the upload lands
// where it was sent (the PUT makes missing folders).
TEST(DavServerRaces, ACopyOrMoveOfAFolderDuringAnUploadIntoItTakesNoStagedBytes)
{
    for (const QByteArray method : {"COPY", "MOVE"}) {
        SCOPED_TRACE(method.constData());
        Drive d;
        plant(d.at("/a/old.txt"), "old");
        const QByteArray body(kBody, 'u');
        Client upload(d.server);
        upload.begin("PUT", "/a/new.bin", {}, body, kBody - 10);
        ASSERT_TRUE(pumpUntil([&] { return d.staged() >= 1; }, 3000));
        EXPECT_EQ(d.call(method, "/a", {d.destination("/b")}), 201);
        EXPECT_EQ(d.staged("/b"), 0);
        upload.finish();
        EXPECT_EQ(upload.status(), 201);
        EXPECT_EQ(contentOf(d.at("/a/new.bin")), body);
        EXPECT_EQ(contentOf(d.at("/b/old.txt")), "old");
        EXPECT_FALSE(QFileInfo::exists(d.at("/b/new.bin")));
        EXPECT_EQ(d.staged(), 0);
    }
}

const QByteArray kLockBody = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                             "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";

QByteArray lockTokenOf(const QByteArray& head)
{
    const qsizetype at = head.indexOf("Lock-Token: <");
    return at < 0 ? QByteArray() : head.mid(at + 13, head.indexOf('>', at) - at - 13);
}

// The phone's storage ignores letter case: another spelling of a folder is that folder. A MOVE onto it respells the
// folder, a COPY onto it is a copy onto itself; neither loses a file.
TEST(DavServerCase, MoveAndCopyOntoAnotherSpellingKeepTheFiles)
{
    struct Case {
        const char* name;
        QByteArray method;
        QString destination;
        QList<QByteArray> headers;
        int status;
        const char* folder; // the folder's name afterwards
    };
    const Case cases[] = {
        {"MOVE", "MOVE", "/photos", {}, 201, "photos"},
        {"MOVE, no overwrite", "MOVE", "/photos", {"Overwrite: F"}, 201, "photos"},
        {"MOVE into itself", "MOVE", "/photos/sub", {}, 403, "Photos"},
        {"COPY", "COPY", "/photos", {}, 403, "Photos"},
        {"COPY, no overwrite", "COPY", "/PHOTOS", {"Overwrite: F"}, 403, "Photos"},
        {"COPY into itself", "COPY", "/photos/sub", {}, 403, "Photos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive d(true);
        plant(d.at("/Photos/p1.jpg"), "p1");
        plant(d.at("/Photos/sub/p2.jpg"), "p2");
        EXPECT_EQ(d.call(c.method, "/Photos", QList<QByteArray>(c.headers) << d.destination(c.destination)), c.status);
        const QString folder = QStringLiteral("/") + QLatin1String(c.folder);
        EXPECT_EQ(
            QDir(d.dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QLatin1String(c.folder)});
        EXPECT_EQ(contentOf(d.at(folder + "/p1.jpg")), "p1");
        EXPECT_EQ(contentOf(d.at(folder + "/sub/p2.jpg")), "p2");
    }
}

// A lock taken under one spelling holds for every other.
TEST(DavServerCase, ALockCoversEverySpelling)
{
    Drive d(true);
    plant(d.at("/Photos/p1.jpg"), "p1");
    QDir().mkpath(d.at("/Photos/sub"));
    QByteArray head;
    ASSERT_EQ(d.call("LOCK", "/Photos", {"Depth: infinity"}, kLockBody, &head), 200);
    const QByteArray token = lockTokenOf(head);
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QList<QByteArray> headers;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"PUT of a new member", "PUT", "/photos/new.jpg", {}, "n", 423},
        {"DELETE of a member", "DELETE", "/photos/p1.jpg", {}, {}, 423},
        {"MOVE of a member folder", "MOVE", "/photos/sub", {d.destination("/elsewhere")}, {}, 423},
        {"LOCK of a member", "LOCK", "/PHOTOS/p1.jpg", {}, kLockBody, 423},
        {"DELETE of the folder", "DELETE", "/pHoToS", {}, {}, 423},
        {"PUT with the token", "PUT", "/photos/p1.jpg", {"If: (<" + token + ">)"}, "mine", 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.call(c.method, c.path, c.headers, c.body), c.status);
    }
    EXPECT_EQ(contentOf(d.at("/Photos/p1.jpg")), "mine");
    EXPECT_FALSE(QFileInfo::exists(d.at("/Photos/new.jpg")));
    EXPECT_TRUE(QFileInfo::exists(d.at("/Photos/sub")));
}

TEST(DavServerLocks, LockingAnUnmappedMemberOfALockedFolderNeedsItsToken)
{
    Drive d;
    QDir().mkpath(d.at("/box"));
    const QByteArray lockBody = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
                                "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
    QByteArray head;
    ASSERT_EQ(d.call("LOCK", "/box", {"Depth: 0"}, lockBody, &head), 200);
    const qsizetype at = head.indexOf("Lock-Token: <");
    const QByteArray token = head.mid(at + 13, head.indexOf('>', at) - at - 13);

    EXPECT_EQ(d.call("LOCK", "/box/new.txt", {}, lockBody), 423);
    EXPECT_FALSE(QFileInfo::exists(d.at("/box/new.txt")));
    EXPECT_EQ(d.call("LOCK", "/box/new.txt", {"If: (<" + token + ">)"}, lockBody), 200);
    EXPECT_TRUE(QFileInfo::exists(d.at("/box/new.txt")));
}

// Depth and Destination, as RFC 4918 has them for what the drive serves.
TEST(DavServerMethods, DepthAndDestinationTable)
{
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QList<QByteArray> headers; // "DEST" stands for this drive's URL base
        int status;
        std::function<bool(const Drive&)> after = nullptr;
    };
    const auto exists = [](const char* relative) {
        return [relative](const Drive& d) { return QFileInfo::exists(d.at(QString::fromUtf8(relative))); };
    };
    const auto absent = [](const char* relative) {
        return [relative](const Drive& d) { return !QFileInfo::exists(d.at(QString::fromUtf8(relative))); };
    };
    const Case cases[] = {
        {"PROPFIND of a folder without Depth is infinity", "PROPFIND", "/dir", {}, 403},
        {"PROPFIND Depth 1", "PROPFIND", "/dir", {"Depth: 1"}, 207},
        {"PROPFIND of a file without Depth", "PROPFIND", "/dir/a.txt", {}, 207},
        {"COPY Depth 0 copies the folder alone", "COPY", "/dir", {"Depth: 0", "Destination: DEST/alone"}, 201,
            [](const Drive& d) {
                return QDir(d.at("/alone")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            }},
        {"COPY Depth infinity", "COPY", "/dir", {"Depth: infinity", "Destination: DEST/whole"}, 201,
            exists("/whole/sub/b.txt")},
        {"COPY Depth 1", "COPY", "/dir", {"Depth: 1", "Destination: DEST/one"}, 400, absent("/one")},
        {"MOVE Depth 0", "MOVE", "/dir", {"Depth: 0", "Destination: DEST/moved"}, 400, exists("/dir/a.txt")},
        {"MOVE Depth 1", "MOVE", "/dir", {"Depth: 1", "Destination: DEST/moved"}, 400, exists("/dir/a.txt")},
        {"Destination on another host", "COPY", "/dir/a.txt", {"Destination: http://example.org:PORT/PREFIX/c.txt"},
            502, absent("/c.txt")},
        {"Destination on another port", "COPY", "/dir/a.txt", {"Destination: http://127.0.0.1:1/PREFIX/c.txt"}, 502,
            absent("/c.txt")},
        {"Destination of another scheme", "COPY", "/dir/a.txt", {"Destination: https://127.0.0.1:PORT/PREFIX/c.txt"},
            502, absent("/c.txt")},
        {"Destination as a path", "COPY", "/dir/a.txt", {"Destination: /PREFIX/c.txt"}, 201, exists("/c.txt")},
        {"Destination by the localhost name", "COPY", "/dir/a.txt", {"Destination: http://localhost:PORT/PREFIX/d.txt"},
            201, exists("/d.txt")},
        {"COPY into a missing folder", "COPY", "/dir/a.txt", {"Destination: DEST/missing/a.txt"}, 409,
            absent("/missing")},
        {"MOVE into a missing folder", "MOVE", "/dir/a.txt", {"Destination: DEST/missing/a.txt"}, 409,
            exists("/dir/a.txt")},
        {"MOVE Depth infinity", "MOVE", "/dir", {"Depth: infinity", "Destination: DEST/moved"}, 201,
            exists("/moved/sub/b.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive d;
        plant(d.at("/dir/a.txt"), "a");
        plant(d.at("/dir/sub/b.txt"), "b");
        const QString url = d.server.mountUrl();
        const QByteArray prefix = url.mid(url.indexOf(QLatin1Char('/'), 7) + 1).toUtf8();
        QList<QByteArray> headers;
        for (QByteArray header : c.headers)
            headers << header.replace("DEST", url.toUtf8())
                           .replace("PORT", QByteArray::number(d.server.port()))
                           .replace("PREFIX", prefix);
        EXPECT_EQ(d.call(c.method, c.path, headers), c.status);
        if (c.after) {
            EXPECT_TRUE(c.after(d));
        }
    }
}

} // namespace
} // namespace tavelo::usb
