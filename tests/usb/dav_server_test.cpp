// The drive server's naming rules: content types, host aliases, the mount host (with a resolver of the test's own),
// and the volume segment of the mount URL.
#include "local_dir_file_system.h"
#include "run_task.h"

#include "usb/application/dav_server.h"
#include "usb/domain/dav_resource.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tavelo::usb {
namespace {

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
    DavServer server(std::make_shared<test::LocalDirFileSystem>(folder.path()), QStringLiteral("a/b:c"),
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

} // namespace
} // namespace tavelo::usb
