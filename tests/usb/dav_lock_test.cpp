// The drive's lock table (coverage, expiry at the instant, refresh in place, clamping) and its header readers and
// XML writers, the XML compared byte for byte.
#include "fake_clock.h"

#include "usb/application/dav_lock_manager.h"
#include "usb/application/dav_xml.h"

#include <gtest/gtest.h>

namespace tavelo::usb {
namespace {

using namespace std::chrono_literals;

// Bytes a0 a1 a2 ... for the first call, b0 b1 ... for the second, so that tokens are known and differ.
SecureRandomBytes countingBytes()
{
    return [calls = 0](int count) mutable {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes.append(char(0xA0 + 0x10 * calls + i));
        ++calls;
        return bytes;
    };
}

class DavLocks : public ::testing::Test {
protected:
    tavelo::test::FakeClock clock;
    DavLockManager locks{clock, countingBytes()};
};

TEST_F(DavLocks, TimeoutHeadersGiveClampedDurations)
{
    const struct {
        std::optional<QString> header;
        std::chrono::seconds lasts;
    } cases[] = {
        {QStringLiteral("Second-7200"), 3600s},
        {QStringLiteral("Second-3600"), 3600s},
        {QStringLiteral("Second-0"), 600s},
        {std::nullopt, 600s},
        {QStringLiteral("Infinite, Second-30"), 600s},
        {QStringLiteral("Second-30, Infinite"), 30s},
        {QStringLiteral("second-30"), 30s},
        {QStringLiteral("Second-abc"), 600s},
        {QStringLiteral("Second-abc,  Second-45 "), 45s},
        {QStringLiteral("Second-99999999999999999999999"), 3600s},
    };
    for (const auto& c : cases) {
        const QString label = c.header.value_or(QStringLiteral("<none>"));
        EXPECT_EQ(DavLockManager::_clamp(DavXml::parseTimeout(c.header)), c.lasts) << label.toStdString();
        locks.releaseAll();
        const auto lock = locks.acquire(false, {}, QStringLiteral("/sdcard/a"), DavXml::parseTimeout(c.header));
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->secondsRemainingAt(clock.now()), c.lasts.count()) << label.toStdString();
    }
}

TEST_F(DavLocks, ExpireAtTheInstantAndAreSwept)
{
    const auto lock = locks.acquire(false, {}, QStringLiteral("/sdcard/a"), 30s);
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->token, QStringLiteral("opaquelocktoken:a0a1a2a3a4a5a6a7"));
    clock.advanceMs(29'999);
    EXPECT_EQ(lock->secondsRemainingAt(clock.now()), 0);
    EXPECT_TRUE(locks.conflicting(QStringLiteral("/sdcard/a")));
    clock.advanceMs(1);
    EXPECT_TRUE(lock->isExpiredAt(clock.now()));
    EXPECT_FALSE(locks.conflicting(QStringLiteral("/sdcard/a")));
    // Swept: its token no longer refreshes or releases.
    EXPECT_FALSE(locks.refresh(lock->token, 60s, clock.now()));
    EXPECT_FALSE(locks.release(lock->token));
    clock.advanceMs(-10'000);
    EXPECT_FALSE(locks.conflicting(QStringLiteral("/sdcard/a")));
}

TEST_F(DavLocks, CoverageRunsOneWay)
{
    const DavLock deep{QStringLiteral("t"), QStringLiteral("/sdcard/DCIM"), true, {}, {}};
    const DavLock shallow{QStringLiteral("t"), QStringLiteral("/sdcard/DCIM"), false, {}, {}};
    const DavLock slash{QStringLiteral("t"), QStringLiteral("/sdcard/DCIM/"), true, {}, {}};
    EXPECT_TRUE(deep.covers(QStringLiteral("/sdcard/DCIM")));
    EXPECT_TRUE(deep.covers(QStringLiteral("/sdcard/DCIM/a.jpg")));
    EXPECT_TRUE(deep.covers(QStringLiteral("/sdcard/DCIM/x/y")));
    EXPECT_FALSE(deep.covers(QStringLiteral("/sdcard/DCIM2")));
    EXPECT_FALSE(deep.covers(QStringLiteral("/sdcard")));
    EXPECT_TRUE(shallow.covers(QStringLiteral("/sdcard/DCIM")));
    EXPECT_FALSE(shallow.covers(QStringLiteral("/sdcard/DCIM/a.jpg")));
    EXPECT_TRUE(slash.covers(QStringLiteral("/sdcard/DCIM/a.jpg")));

    // A folder may be locked over a locked file inside it; the file not under a deep lock on its folder.
    ASSERT_TRUE(locks.acquire(false, {}, QStringLiteral("/sdcard/DCIM/a.jpg"), {}));
    const auto folder = locks.acquire(true, {}, QStringLiteral("/sdcard/DCIM"), {});
    ASSERT_TRUE(folder);
    EXPECT_FALSE(locks.acquire(false, {}, QStringLiteral("/sdcard/DCIM/b.jpg"), {}));
    EXPECT_FALSE(locks.acquire(false, {}, QStringLiteral("/sdcard/DCIM"), {}));
    EXPECT_TRUE(locks.acquire(false, {}, QStringLiteral("/sdcard/DCIM2"), {}));
    // The first covering lock in the order granted; the excepted token is skipped.
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/DCIM/a.jpg"))->path, QStringLiteral("/sdcard/DCIM/a.jpg"));
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/DCIM/b.jpg"), folder->token), std::nullopt);
}

TEST_F(DavLocks, RefreshKeepsItsPlaceAndReleaseIsExact)
{
    // Both cover /sdcard/x/y: the file's lock first, then its folder's deep lock.
    const auto first = locks.acquire(false, {}, QStringLiteral("/sdcard/x/y"), 60s);
    const auto second = locks.acquire(true, {}, QStringLiteral("/sdcard/x"), 60s);
    ASSERT_TRUE(first && second);
    clock.advanceMs(50'000);
    const auto renewed = locks.refresh(first->token, 120s, clock.now());
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->secondsRemainingAt(clock.now()), 120);
    EXPECT_EQ(renewed->token, first->token);
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/x/y"))->token, first->token); // still first in order
    EXPECT_FALSE(locks.refresh(QStringLiteral("opaquelocktoken:0000000000000000"), 60s, clock.now()));

    EXPECT_FALSE(locks.release(QStringLiteral("opaquelocktoken:unknown")));
    EXPECT_TRUE(locks.conflicting(QStringLiteral("/sdcard/x/y"), first->token));
    EXPECT_TRUE(locks.release(first->token));
    EXPECT_FALSE(locks.release(first->token));
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/x/y"))->token, second->token);
    locks.releaseAll();
    EXPECT_FALSE(locks.conflicting(QStringLiteral("/sdcard/x/y")));
}

TEST(DavXmlHeaders, IfTokensAndLockOwners)
{
    EXPECT_EQ(DavXml::tokensFromIfHeader(std::nullopt), QStringList());
    EXPECT_EQ(DavXml::tokensFromIfHeader(QStringLiteral(
                  "<http://127.0.0.1:8/t/v/a.txt> (<opaquelocktoken:0123456789abcdef>) (Not <DAV:no-lock>)")),
        QStringList{QStringLiteral("opaquelocktoken:0123456789abcdef")});
    EXPECT_EQ(DavXml::tokensFromIfHeader(QStringLiteral("(<opaquelocktoken:a>) (<opaquelocktoken:b>)")),
        (QStringList{QStringLiteral("opaquelocktoken:a"), QStringLiteral("opaquelocktoken:b")}));

    EXPECT_EQ(DavXml::ownerFromLockBody(QStringLiteral(
                  "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:owner>\n  <D:href>http://x/~me</D:href>\n"
                  "</D:owner></D:lockinfo>")),
        QStringLiteral("<D:href>http://x/~me</D:href>"));
    EXPECT_EQ(DavXml::ownerFromLockBody(QStringLiteral("<lockinfo><OWNER a=\"1\"> me </OWNER></lockinfo>")),
        QStringLiteral("me"));
    EXPECT_EQ(DavXml::ownerFromLockBody(QStringLiteral("<D:lockinfo xmlns:D=\"DAV:\"><D:locktype/></D:lockinfo>")),
        QString());
}

TEST(DavXmlText, EscapeHrefsAndDates)
{
    EXPECT_EQ(DavXml::escape(QStringLiteral("a&b<c>.txt \"q\" it's")),
        QStringLiteral("a&amp;b&lt;c&gt;.txt &quot;q&quot; it's"));
    EXPECT_EQ(DavXml::escape(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    EXPECT_EQ(DavXml::encodeHref(QStringLiteral("/sdcard/Anna's Pixel (work)/ä b#?%.jpg")),
        QStringLiteral("/sdcard/Anna's%20Pixel%20(work)/%C3%A4%20b%23%3F%25.jpg"));
    EXPECT_EQ(DavXml::encodeHref(QStringLiteral("/a!~*-_./")), QStringLiteral("/a!~*-_./"));

    const QDateTime rfc(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(DavXml::httpDate(rfc), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(DavXml::httpDate(rfc.toOffsetFromUtc(3600)), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(DavXml::httpDate(QDateTime(QDate(2026, 1, 5), QTime(0, 0, 9), Qt::UTC)),
        QStringLiteral("Mon, 05 Jan 2026 00:00:09 GMT"));
    EXPECT_EQ(DavXml::isoDate(rfc), QStringLiteral("1994-11-06T08:49:37.000Z"));
    EXPECT_EQ(DavXml::isoDate(rfc.addMSecs(42).toOffsetFromUtc(-7200)), QStringLiteral("1994-11-06T08:49:37.042Z"));
}

TEST(DavXmlBodies, MultistatusByteForByte)
{
    const QDateTime at(QDate(2024, 3, 1), QTime(12, 0, 5), Qt::UTC);
    const QList<DavResource> resources = {
        {QStringLiteral("/tok/Pixel/DCIM/"), QStringLiteral("DCIM"), true, 4096, at,
            QStringLiteral("application/octet-stream")},
        {QStringLiteral("/tok/Pixel/DCIM/a%26b.txt"), QStringLiteral("a&b<c>.txt"), false, 12, at,
            QStringLiteral("text/plain")},
    };
    const QString expected = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<D:multistatus xmlns:D="DAV:">
  <D:response>
    <D:href>/tok/Pixel/DCIM/</D:href>
    <D:propstat>
      <D:prop>
        <D:displayname>DCIM</D:displayname>
        <D:getlastmodified>Fri, 01 Mar 2024 12:00:05 GMT</D:getlastmodified>
        <D:creationdate>2024-03-01T12:00:05.000Z</D:creationdate>
        <D:resourcetype><D:collection/></D:resourcetype>
        <D:supportedlock>
          <D:lockentry>
            <D:lockscope><D:exclusive/></D:lockscope>
            <D:locktype><D:write/></D:locktype>
          </D:lockentry>
        </D:supportedlock>
        <D:lockdiscovery/>
      </D:prop>
      <D:status>HTTP/1.1 200 OK</D:status>
    </D:propstat>
  </D:response>
  <D:response>
    <D:href>/tok/Pixel/DCIM/a%26b.txt</D:href>
    <D:propstat>
      <D:prop>
        <D:displayname>a&amp;b&lt;c&gt;.txt</D:displayname>
        <D:getlastmodified>Fri, 01 Mar 2024 12:00:05 GMT</D:getlastmodified>
        <D:creationdate>2024-03-01T12:00:05.000Z</D:creationdate>
        <D:resourcetype/>
        <D:getcontentlength>12</D:getcontentlength>
        <D:getcontenttype>text/plain</D:getcontenttype>
        <D:supportedlock>
          <D:lockentry>
            <D:lockscope><D:exclusive/></D:lockscope>
            <D:locktype><D:write/></D:locktype>
          </D:lockentry>
        </D:supportedlock>
        <D:lockdiscovery/>
      </D:prop>
      <D:status>HTTP/1.1 200 OK</D:status>
    </D:propstat>
  </D:response>
</D:multistatus>
)");
    EXPECT_EQ(DavXml::multistatus(resources).toStdString(), expected.toStdString());
    EXPECT_EQ(DavXml::multistatus({}),
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n</D:multistatus>\n"));
}

TEST_F(DavLocks, LockDiscoveryByteForByte)
{
    const QString body
        = QStringLiteral("<D:lockinfo xmlns:D=\"DAV:\"><D:owner><D:href>mailto:a&b</D:href></D:owner></D:lockinfo>");
    const auto lock
        = locks.acquire(true, DavXml::ownerFromLockBody(body), QStringLiteral("/sdcard/My Photos/a b.jpg"), {});
    ASSERT_TRUE(lock);
    const QString expected = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<D:prop xmlns:D="DAV:">
  <D:lockdiscovery>
    <D:activelock>
      <D:locktype><D:write/></D:locktype>
      <D:lockscope><D:exclusive/></D:lockscope>
      <D:depth>infinity</D:depth>
      <D:owner>&lt;D:href&gt;mailto:a&amp;b&lt;/D:href&gt;</D:owner>
      <D:timeout>Second-600</D:timeout>
      <D:locktoken><D:href>opaquelocktoken:a0a1a2a3a4a5a6a7</D:href></D:locktoken>
      <D:lockroot><D:href>/sdcard/My%20Photos/a%20b.jpg</D:href></D:lockroot>
    </D:activelock>
  </D:lockdiscovery>
</D:prop>
)");
    EXPECT_EQ(DavXml::lockDiscovery(*lock, clock.now()).toStdString(), expected.toStdString());

    // Depth 0, no owner element: an empty owner; the time-out counts down from the given instant.
    DavLock shallow = *lock;
    shallow.deep = false;
    shallow.owner = DavXml::ownerFromLockBody(QStringLiteral("<D:lockinfo/>"));
    const QString later = DavXml::lockDiscovery(shallow, clock.now().addMSecs(1500));
    EXPECT_TRUE(later.contains(QStringLiteral("      <D:depth>0</D:depth>\n      <D:owner></D:owner>\n")));
    EXPECT_TRUE(later.contains(QStringLiteral("<D:timeout>Second-598</D:timeout>")));
}

} // namespace
} // namespace tavelo::usb
