#include "file_icons.h"
#include "open_files.h"
#include "run_task.h"
#include "single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

using namespace tavelo;
using namespace tavelo::host;

namespace {

QSize pngSize(const QByteArray& png)
{
    QImage image;
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.size();
}

MethodResult iconCall(const QVariant& args, const QString& method = "icon")
{
    return FileIcons::handle({method, args});
}

}  // namespace

TEST(FileIcons, EdgeIsClampedAndTheReplyIsPng)
{
    const std::vector<std::pair<qint64, int>> sizes{{3, 8}, {0, 8}, {-20, 8}, {64, 64}, {4096, 512}};
    for (const auto& [asked, edge] : sizes) {
        const MethodResult r = iconCall(QVariantMap{{"key", "pdf"}, {"size", asked}});
        ASSERT_TRUE(r.isSuccess()) << asked;
        const QVariant png = r.value.toMap().value("png");
        ASSERT_EQ(png.typeId(), QMetaType::QByteArray) << asked;
        EXPECT_EQ(pngSize(png.toByteArray()), QSize(edge, edge)) << asked;
    }
}

TEST(FileIcons, KeysPickTheirTypes)
{
    const auto png = [](const QString& key) { return FileIcons::png(key, 48).value_or(QByteArray()); };
    const QByteArray folder = png("folder");
    const QByteArray generic = png("");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_FALSE(generic.isEmpty());
    EXPECT_NE(folder, generic);
    EXPECT_EQ(png("Folder"), generic);      // an extension, not the folder type
    EXPECT_EQ(png("zzqqxx"), generic);      // unknown to the system: generic data
    EXPECT_NE(png("png"), generic);
}

TEST(FileIcons, BadCallsAreNotImplemented)
{
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}, {"size", "32"}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}, {"size", 32.0}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", 5}, {"size", 32}}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantList{"pdf", 32}).isNotImplemented());
    EXPECT_TRUE(iconCall(QVariantMap{{"key", "pdf"}, {"size", 32}}, "icons").isNotImplemented());
}

TEST(OpenFilesHost, QueuedUntilPendingThenPushed)
{
    InProcessMessenger messenger;
    OpenFiles openFiles;
    openFiles.receive({"/a"});  // before attach: queued as well
    openFiles.attach(messenger.hostSide());
    openFiles.receive({"/b", "/a"});
    MethodChannel app(messenger.appSide(), OpenFiles::kChannel);
    QList<QStringList> pushed;
    app.setMethodCallHandler([&](const MethodCall& call, const MethodChannel::Reply& reply) {
        EXPECT_EQ(call.method, "open");
        pushed << call.arguments.toStringList();
        reply(MethodResult::notImplemented());  // the host ignores the reply
    });

    EXPECT_TRUE(test::runTask(app.call("other")).isNotImplemented());
    EXPECT_FALSE(openFiles.appListening());
    const MethodResult first = test::runTask(app.call("pending"));
    EXPECT_EQ(first.value, QVariant(QVariantList{"/a", "/b", "/a"}));
    EXPECT_TRUE(openFiles.appListening());

    openFiles.receive({"/c"});
    test::drainEvents();
    EXPECT_EQ(pushed, QList<QStringList>({{"/c"}}));
    EXPECT_TRUE(openFiles.pending().isEmpty());
    EXPECT_EQ(test::runTask(app.call("pending")).value, QVariant(QVariantList{}));
}

TEST(OpenFilesHost, OpenedItemsSplitIntoPathsAndLinks)
{
    const OpenedItems items =
        splitOpenedItems({"file:///tmp/a%20b.txt", "tavelotransfer://pair", "/tmp/c", "https://x.test/", "rel.txt"});
    EXPECT_EQ(items.paths, QStringList({"/tmp/a b.txt", "/tmp/c", "rel.txt"}));
    EXPECT_EQ(items.links, QStringList({"tavelotransfer://pair", "https://x.test/"}));
}

TEST(SingleInstance, ASecondLaunchHandsItsItemsOver)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath("run/instance.socket");
    SingleInstance second(socket);
    EXPECT_FALSE(second.forwardToRunning({"x"}));  // nobody listens yet

    SingleInstance first(socket);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&](const QStringList& items) { received << items; }));
    EXPECT_EQ(QFileInfo(socket).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              QFile::Permissions());

    ASSERT_TRUE(second.forwardToRunning({"/abs/one", "rel/two", "--flag", "tavelotransfer://x"}));
    for (int i = 0; i < 50 && received.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0],
              QStringList({"/abs/one", QDir::current().absoluteFilePath("rel/two"), "--flag", "tavelotransfer://x"}));
}

TEST(SingleInstance, OversizedAndMalformedMessagesAreDropped)
{
    QTemporaryDir dir;
    SingleInstance first(dir.filePath("instance.socket"));
    int received = 0;
    ASSERT_TRUE(first.listen([&](const QStringList&) { ++received; }));
    const auto sendRaw = [&](const QByteArray& bytes) {
        QLocalSocket client;
        client.connectToServer(first.socketPath());
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(bytes);
        client.waitForBytesWritten(2000);
        QSignalSpy closed(&client, &QLocalSocket::disconnected);
        EXPECT_TRUE(closed.wait(2000));  // the instance drops the connection
    };
    char header[4];
    qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), header);
    sendRaw(QByteArray(header, 4) + "xx");
    qToBigEndian<quint32>(2, header);
    sendRaw(QByteArray(header, 4) + "\x09\x09");
    EXPECT_EQ(received, 0);
}
