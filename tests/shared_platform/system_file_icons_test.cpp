// The icon cache over the in-process messenger, with a counting stand-in host and with the real host handler.
#include "system_file_icons.h"

#include "file_icons.h"
#include "run_task.h"
#include "tinted_svg_provider.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace tavelo::shared {
namespace {

// Drives the icon cache directly, without any view: a lookup goes over the link to a host, the
// reply is decoded into an outcome, and the outcome reaches the callback. Outcomes come in three
// kinds: an image, none (settled without an image) and failed (not settled, yet remembered). First
// replies arrive through the event loop, so tests pump it before checking, whereas a repeated
// lookup completes inside the call. The last test swaps the table-driven host for the real handler
// and compares its icons with the drawn glyphs.
QByteArray pngOf(const QColor& color, int edge)
{
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The host side of "tavelo/file_icons" answering from a table by key, counting calls per cache key.
class CountingHost {
public:
    explicit CountingHost(InProcessMessenger& link)
        : _channel(link.hostSide(), SystemFileIcons::kChannel)
    {
        // Each call is counted before it is answered, so held requests count too.
        _channel.setMethodCallHandler([this](const MethodCall& call, const MethodChannel::Reply& reply) {
            const QVariantMap args = call.arguments.toMap();
            const QString key = args.value("key").toString();
            calls[key + "@" + QString::number(args.value("size").toLongLong())] += 1;
            // The table is looked up by key alone, without the size, so one entry serves a type at
            // every size.
            if (hold.contains(key))
                held[key] = reply;
            else
                reply(answers.value(key, MethodResult::success()));
        });
    }

    QHash<QString, MethodResult> answers;
    QSet<QString> hold; // keys whose replies wait in `held`
    QHash<QString, MethodChannel::Reply> held;
    QHash<QString, int> calls;

private:
    // Declared last, so it is destroyed before the tables that its handler reaches through `this`.
    MethodChannel _channel;
};

struct Outcomes {
    QList<IconOutcome> got;
    SystemFileIcons::Done sink()
    {
        // The callback keeps a pointer to this object, so it has to outlive every lookup it was
        // given to.
        return [this](const IconOutcome& o) { got.append(o); };
    }
};

class IconCacheTest : public ::testing::Test {
protected:
    // The order matters: host and cache are built on the link, and being declared after it they
    // are destroyed before it.
    InProcessMessenger link;
    CountingHost host{link};
    SystemFileIcons icons{link.appSide()};
};

TEST_F(IconCacheTest, AsksInOneFrameMakeOneCallAndASettledResultCompletesAtOnce)
{
    host.answers["pdf"] = MethodResult::success(QVariantMap{{"png", pngOf(Qt::red, 32)}});
    Outcomes out;
    icons.resolve("pdf", 32, out.sink());
    icons.resolve("pdf", 32, out.sink());
    // The first call has gone out, but no reply is processed until the event loop runs, so the
    // second ask joins the open request instead of making another.
    EXPECT_FALSE(icons.isSettled("pdf", 32));
    ASSERT_TRUE(test::pumpUntil([&] { return out.got.size() == 2; }));
    EXPECT_EQ(host.calls.value("pdf@32"), 1);
    for (const IconOutcome& o : out.got) {
        ASSERT_TRUE(o.image);
        EXPECT_EQ(o.image->pixelColor(5, 5), QColor(Qt::red));
    }
    ASSERT_TRUE(icons.peek("pdf", 32));
    EXPECT_FALSE(icons.peek("pdf", 64)) << "another size is another cache key";

    // No pumping follows: the third outcome has to be there as soon as resolve returns, and the
    // host's count has to stay at 1.
    icons.resolve("pdf", 32, out.sink());
    EXPECT_EQ(out.got.size(), 3) << "a settled lookup completes before resolve returns";
    EXPECT_EQ(host.calls.value("pdf@32"), 1);
}

// Both groups are asked twice. The first round shows how each answer form is classed, the second
// that neither none nor a failure leads to a new call to the host.
TEST_F(IconCacheTest, NoneIsSettledAndFailuresStayInFlightNeverAskedAgain)
{
    // null, no handler's answer forms, a platform error: none, settled.
    host.answers["none"] = MethodResult::success();
    host.answers["err"] = MethodResult::error("boom");
    host.answers["odd"] = MethodResult::success(QVariantMap{{"jpeg", QByteArray("x")}});
    // no map, or a PNG that does not decode: failures, not settled.
    host.answers["list"] = MethodResult::success(QVariantList{1, 2});
    host.answers["text"] = MethodResult::success(QStringLiteral("png"));
    host.answers["badpng"] = MethodResult::success(QVariantMap{{"png", QByteArray("not a png")}});
    const QStringList noneKeys{"none", "err", "odd"};
    const QStringList failKeys{"list", "text", "badpng"};
    Outcomes out;
    for (const QString& key : noneKeys + failKeys)
        icons.resolve(key, 16, out.sink());
    ASSERT_TRUE(test::pumpUntil([&] { return out.got.size() == 6; }));

    // A settled key without an image differs from an unknown one only in isSettled; peek is empty
    // for both.
    for (const QString& key : noneKeys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(icons.isSettled(key, 16));
        EXPECT_FALSE(icons.peek(key, 16));
    }
    for (const QString& key : failKeys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(icons.isSettled(key, 16));
    }
    // Clearing the list lets the second round be counted on its own.
    out.got.clear();
    for (const QString& key : noneKeys + failKeys)
        icons.resolve(key, 16, out.sink());
    ASSERT_EQ(out.got.size(), 6) << "settled and failed lookups answer at once";
    // Lookups that answer at once keep the order of asking, so indexes 0 to 2 are the none keys
    // and 3 to 5 the failing ones.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(out.got[i].failed);
        EXPECT_FALSE(out.got[i].image);
        EXPECT_TRUE(out.got[i + 3].failed);
    }
    for (const QString& key : noneKeys + failKeys)
        EXPECT_EQ(host.calls.value(key + "@16"), 1) << key.toStdString();
}

// The link has no handler at all here. That is an answer too: the lookup settles as none and is
// not left open.
TEST(IconCacheWithoutHost, NoHandlerOnTheHostIsNone)
{
    InProcessMessenger bare;
    SystemFileIcons lonely{bare.appSide()};
    Outcomes out;
    lonely.resolve("pdf", 32, out.sink());
    ASSERT_TRUE(test::pumpUntil([&] { return out.got.size() == 1; }));
    EXPECT_FALSE(out.got[0].failed);
    EXPECT_TRUE(lonely.isSettled("pdf", 32));
}

TEST(IconDecode, RawRgbaFormAndItsSizeRule)
{
    QByteArray pixels;
    // Six pixels of four bytes make the 24 bytes that a 3 by 2 image needs.
    for (int i = 0; i < 6; ++i)
        pixels += QByteArray::fromHex("ff000080"); // red at half alpha
    const auto rgba = [](QVariant w, QVariant h, QByteArray bytes) {
        return QVariantMap{{"width", w}, {"height", h}, {"rgba", bytes}};
    };
    const IconOutcome ok = SystemFileIcons::decode(rgba(qint64(3), qint64(2), pixels));
    ASSERT_TRUE(ok.image);
    EXPECT_EQ(ok.image->size(), QSize(3, 2));
    // Pixel (2, 1) is the last one, index 1 × 3 + 2 = 5, so reading it shows that the rows are
    // laid out right to the end. The red stays at 255, which means the bytes are read as straight
    // alpha and not as premultiplied.
    EXPECT_EQ(ok.image->pixelColor(2, 1), QColor(255, 0, 0, 0x80));

    // Each is none, not a failure: a wrong count, a non-integer or non-positive side, bytes given as text, and
    // sides whose product wraps in 32 bits (65536 × 65536 × 4 is 0 there) or overflows even 64 bits.
    const QList<QVariantMap> none{rgba(qint64(3), qint64(2), pixels.left(20)), rgba(3.0, qint64(2), pixels),
        rgba(qint64(0), qint64(2), QByteArray()), rgba(qint64(-3), qint64(-2), pixels),
        QVariantMap{{"width", qint64(3)}, {"height", qint64(2)}, {"rgba", QString("x")}},
        rgba(qint64(65536), qint64(65536), QByteArray()), rgba(qint64(1) << 31, qint64(1) << 31, QByteArray()),
        rgba(qint64(1) << 62, qint64(4), QByteArray()), QVariantMap{{"png", QByteArray()}}, QVariantMap{}};
    // Some rows pass a naive length check and must be stopped by the side rules: -3 × -2 × 4 is
    // 24, just the number of bytes given, and 2^31 × 2^31 × 4 as well as 2^62 × 4 × 4 wrap to 0 in
    // 64 bits, matching the empty array.
    for (qsizetype i = 0; i < none.size(); ++i) {
        const IconOutcome o = SystemFileIcons::decode(none[i]);
        EXPECT_FALSE(o.failed) << i;
        EXPECT_FALSE(o.image) << i;
    }
    // "png" is tried first; a PNG wins over a valid raw form.
    QVariantMap both = rgba(qint64(3), qint64(2), pixels);
    // The two forms differ in size, 4 by 4 against 3 by 2, so the size alone tells which one was
    // used.
    both.insert("png", pngOf(Qt::blue, 4));
    ASSERT_TRUE(SystemFileIcons::decode(both).image);
    EXPECT_EQ(SystemFileIcons::decode(both).image->size(), QSize(4, 4));
}

// Our glyph of a group drawn the way the view draws it, for comparison with the system's icon.
QImage glyphAt(const QString& glyph, int edge)
{
    return shell::renderTintedSvg(QStringLiteral(":/icons/%1.svg").arg(glyph), QSize(edge, edge), Qt::black);
}

TEST(IconCacheWithTheHost, SystemIconsDecodeAndDifferFromTheGlyphs)
{
    InProcessMessenger link;
    MethodChannel hostChannel(link.hostSide(), host::FileIcons::kChannel);
    hostChannel.setMethodCallHandler(
        [](const MethodCall& call, const MethodChannel::Reply& reply) { reply(host::FileIcons::handle(call)); });
    SystemFileIcons icons{link.appSide()};
    const QList<std::pair<QString, QString>> cases{
        {"pdf", "file_document"}, {"folder", "folder"}, {"zip", "file_archive"}};
    QHash<QString, IconOutcome> got;
    // Answers are stored by key, so the order in which they arrive does not matter.
    for (const auto& [key, glyph] : cases)
        icons.resolve(key, 32, [&got, key](const IconOutcome& o) { got.insert(key, o); });
    ASSERT_TRUE(test::pumpUntil([&] { return got.size() == cases.size(); }));
    for (const auto& [key, glyph] : cases) {
        SCOPED_TRACE(key.toStdString());
        const IconOutcome& o = got[key];
        ASSERT_FALSE(o.failed);
        ASSERT_TRUE(o.image) << "no system icon (is the Adwaita icon theme installed?)";
        EXPECT_EQ(o.image->size(), QSize(32, 32));
        const QImage mine = glyphAt(glyph, 32);
        // A null glyph would differ from any icon and make the comparison below pass without
        // meaning.
        ASSERT_FALSE(mine.isNull());
        // Images in different formats compare as unequal, so both are brought to one format first
        // and only the pixels decide.
        EXPECT_NE(o.image->convertToFormat(QImage::Format_ARGB32_Premultiplied),
            mine.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

} // namespace
} // namespace tavelo::shared
