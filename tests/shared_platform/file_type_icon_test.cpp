// FileTypeIcon over the process's icon cache, with a stand-in host whose answers the test releases.
#include "file_type_icon.h"
#include "system_file_icons.h"

#include "run_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Builds real FileTypeIcon items from QML snippets and steers when their icons arrive. An item
// asks the process-wide cache, the cache calls the host over the link, and the host keeps the
// reply until a test releases it, which makes the moments before, during and after an answer
// observable. The host and the cache live for the whole process, so settled keys and call counts
// carry over between tests; the tests stay apart by asking for different sizes. A test has to wait
// until a key is held before releasing it.
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)

namespace tavelo::shared {
namespace {

// Gives a decodable PNG of a plain square; the tests look at whether an icon is shown, not at its
// colours.
QByteArray png(int edge)
{
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The process-wide cache installed over a link whose host holds every reply until release(key).
struct HeldHost {
    InProcessMessenger link;
    MethodChannel channel{link.hostSide(), SystemFileIcons::kChannel};
    // Replies are keyed like the cache, for example "pdf@16", so a test can release one size of
    // one type without touching others.
    QHash<QString, MethodChannel::Reply> held;
    QHash<QString, int> calls;

    HeldHost()
    {
        // Returning without calling the reply is what keeps the request open; the stored copy
        // completes it later.
        channel.setMethodCallHandler([this](const MethodCall& call, const MethodChannel::Reply& reply) {
            const QString cacheKey = call.arguments.toMap().value("key").toString() + "@"
                + QString::number(call.arguments.toMap().value("size").toLongLong());
            calls[cacheKey] += 1;
            held.insert(cacheKey, reply);
        });
    }
    // Taking the reply out of the table means one request is answered once. The image has an edge
    // of 8 whatever size was asked for, so the views must not depend on the answer having the
    // requested size.
    void release(const QString& cacheKey) { held.take(cacheKey)(MethodResult::success(QVariantMap{{"png", png(8)}})); }
};

HeldHost& heldHost()
{
    // Created on first use and deliberately never deleted, so the installed cache keeps a live
    // link until the process ends.
    static HeldHost* host = [] {
        auto* h = new HeldHost;
        SystemFileIcons::install(h->link.appSide());
        return h;
    }();
    return *host;
}

class FileTypeIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache must be installed before the first item is created, because items look for it
        // on their own.
        heldHost();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // Creates one item with the given property text. A snippet that does not compile gives a null
    // pointer and a recorded failure with the QML errors, so callers check the result before using
    // it.
    std::unique_ptr<FileTypeIcon> make(const QString& properties)
    {
        QQmlComponent component(&engine);
        component.setData(("import Tavelo.App\nFileTypeIcon { " + properties + " }").toUtf8(), QUrl());
        std::unique_ptr<FileTypeIcon> icon(qobject_cast<FileTypeIcon*>(component.create()));
        EXPECT_TRUE(icon) << component.errorString().toStdString();
        return icon;
    }

    QQmlEngine engine;
};

TEST_F(FileTypeIconTest, OneCallForTwoViewsAndASettledIconInTheFirstFrame)
{
    // "PDF" and "pdf" have to fold into the same key, otherwise the host would be called twice.
    auto a = make("extension: \"PDF\"; size: 16");
    auto b = make("extension: \"pdf\"; size: 16");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->cacheKey(), "pdf@16");
    EXPECT_FALSE(a->showsNativeIcon());
    EXPECT_EQ(a->glyph(), "file_document");
    ASSERT_TRUE(test::pumpUntil([] { return heldHost().held.contains("pdf@16"); }));
    heldHost().release("pdf@16");
    ASSERT_TRUE(test::pumpUntil([&] { return a->showsNativeIcon() && b->showsNativeIcon(); }));
    EXPECT_EQ(heldHost().calls.value("pdf@16"), 1);

    // Created after the answer has settled, this view must show the icon without the event loop
    // running in between.
    auto c = make("extension: \"pdf\"; size: 16");
    EXPECT_TRUE(c->showsNativeIcon()) << "a settled icon shows without waiting";
    EXPECT_EQ(heldHost().calls.value("pdf@16"), 1);
}

TEST_F(FileTypeIconTest, ALateAnswerForAnOlderKeyChangesNothing)
{
    auto icon = make("extension: \"doc\"; size: 14");
    ASSERT_TRUE(icon);
    ASSERT_TRUE(test::pumpUntil([] { return heldHost().held.contains("doc@14"); }));
    // The view now wants "zip@14" while the request for "doc@14" is still open.
    icon->setExtension("zip");
    EXPECT_EQ(icon->cacheKey(), "zip@14");
    EXPECT_EQ(icon->glyph(), "file_archive");
    heldHost().release("doc@14");
    // Running the event loop lets the old answer reach the cache and its listeners, so the check
    // that the glyph stays is made after delivery and not before it.
    test::drainEvents();
    ASSERT_TRUE(test::pumpUntil([] { return heldHost().held.contains("zip@14"); }));
    EXPECT_FALSE(icon->showsNativeIcon()) << "the doc icon arrived after the view moved on";
    heldHost().release("zip@14");
    ASSERT_TRUE(test::pumpUntil([&] { return icon->showsNativeIcon(); }));

    icon->setIsDirectory(true);
    EXPECT_EQ(icon->cacheKey(), "folder@14");
    EXPECT_EQ(icon->glyph(), "folder");
    EXPECT_FALSE(icon->showsNativeIcon()) << "a new key falls back to the glyph at once";
    ASSERT_TRUE(test::pumpUntil([] { return heldHost().held.contains("folder@14"); }));
    // The item is destroyed with its request open, so the answer must not touch it, yet the cache
    // still records the result for later views.
    icon.reset();
    heldHost().release("folder@14"); // an answer after the view is gone
    test::drainEvents();
    EXPECT_TRUE(SystemFileIcons::instance()->isSettled("folder", 14));
}

} // namespace
} // namespace tavelo::shared
