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
    // The count of calls lives in the closure, which must be mutable to change it. Each fixture
    // makes a new closure, so the first token drawn in a test starts at a0 whatever ran before.
    return [calls = 0](int count) mutable {
        QByteArray bytes;
        // The cast keeps the low eight bits, so the seventh call starts at 00 after f0 and the
        // seventeenth would repeat the first. Tests that draw more than sixteen tokens could not
        // tell them apart.
        for (int i = 0; i < count; ++i)
            bytes.append(char(0xA0 + 0x10 * calls + i));
        ++calls;
        return bytes;
    };
}

// Gives each test an empty lock table on a clock that moves only when the test moves it.
class DavLocks : public ::testing::Test {
protected:
    // Must stay above the lock table, which is built from it: members are initialised in the order
    // of their declaration. The table reads this same clock, so moving it here changes what the
    // table regards as expired.
    tavelo::test::FakeClock clock;
    DavLockManager locks{clock, countingBytes()};
};

TEST_F(DavLocks, TimeoutHeadersGiveClampedDurations)
{
    // The entries are read from left to right and the first usable one decides: Second-abc is
    // passed over for Second-45, but Infinite ends the search and gives the default of 600
    // seconds. Zero and a missing header give the default too. More than 3600 is cut to 3600,
    // including a number too long for an integer.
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
        // The clamp is checked by itself and then through acquire, so a lock granted without
        // clamping would show up in the second check.
        EXPECT_EQ(DavLockManager::_clamp(DavXml::parseTimeout(c.header)), c.lasts) << label.toStdString();
        // The clock does not move between rounds, so the lock of the previous round would still
        // hold the path and the next acquire would be refused.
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
    // The token is the scheme followed by eight random bytes in hex, here those of the first call.
    EXPECT_EQ(lock->token, QStringLiteral("opaquelocktoken:a0a1a2a3a4a5a6a7"));
    // One millisecond is left, which rounds down to 0 seconds, yet the lock still protects its
    // path. A remaining time of 0 therefore does not mean expired; isExpiredAt decides that.
    clock.advanceMs(29'999);
    EXPECT_EQ(lock->secondsRemainingAt(clock.now()), 0);
    EXPECT_TRUE(locks.conflicting(QStringLiteral("/sdcard/a")));
    // Now at exactly 30,000 ms: the end instant itself already counts as expired.
    clock.advanceMs(1);
    EXPECT_TRUE(lock->isExpiredAt(clock.now()));
    EXPECT_FALSE(locks.conflicting(QStringLiteral("/sdcard/a")));
    // Swept: its token no longer refreshes or releases.
    EXPECT_FALSE(locks.refresh(lock->token, 60s, clock.now()));
    EXPECT_FALSE(locks.release(lock->token));
    // Back at 20 s the lock would be valid again by its time alone. That it does not conflict
    // shows it was removed from the table and not just passed over while expired.
    clock.advanceMs(-10'000);
    EXPECT_FALSE(locks.conflicting(QStringLiteral("/sdcard/a")));
}

TEST_F(DavLocks, CoverageRunsOneWay)
{
    // These locks are built by hand and never enter the table, since covers looks only at the path
    // and the depth. The third value is the depth: true reaches everything below the path, false
    // the path alone.
    const DavLock deep{QStringLiteral("t"), QStringLiteral("/sdcard/DCIM"), true, {}, {}};
    const DavLock shallow{QStringLiteral("t"), QStringLiteral("/sdcard/DCIM"), false, {}, {}};
    const DavLock slash{QStringLiteral("t"), QStringLiteral("/sdcard/DCIM/"), true, {}, {}};
    EXPECT_TRUE(deep.covers(QStringLiteral("/sdcard/DCIM")));
    EXPECT_TRUE(deep.covers(QStringLiteral("/sdcard/DCIM/a.jpg")));
    EXPECT_TRUE(deep.covers(QStringLiteral("/sdcard/DCIM/x/y")));
    EXPECT_FALSE(deep.covers(QStringLiteral("/sdcard/DCIM2")));
    // A lock never reaches upwards, not even a deep one.
    EXPECT_FALSE(deep.covers(QStringLiteral("/sdcard")));
    EXPECT_TRUE(shallow.covers(QStringLiteral("/sdcard/DCIM")));
    EXPECT_FALSE(shallow.covers(QStringLiteral("/sdcard/DCIM/a.jpg")));
    EXPECT_TRUE(slash.covers(QStringLiteral("/sdcard/DCIM/a.jpg")));
    // Letter case aside, as the phone's storage compares names.
    EXPECT_TRUE(deep.covers(QStringLiteral("/sdcard/dcim/A.JPG")));
    EXPECT_TRUE(shallow.covers(QStringLiteral("/sdcard/Dcim")));
    EXPECT_FALSE(shallow.covers(QStringLiteral("/sdcard/dcim/a.jpg")));

    // A file may not be locked under a deep lock on its folder, nor the folder deeply over a locked file (its owner
    // could no longer change it); a depth-0 lock on the folder leaves its members alone.
    const auto file = locks.acquire(false, {}, QStringLiteral("/sdcard/DCIM/a.jpg"), {});
    ASSERT_TRUE(file);
    // The file's lock does not cover the folder, so looking only for locks that cover the new path
    // would miss this conflict. A deep request must also look below itself, at any distance: the
    // next line asks from two levels up.
    EXPECT_FALSE(locks.acquire(true, {}, QStringLiteral("/sdcard/DCIM"), {}));
    EXPECT_FALSE(locks.acquire(true, {}, QStringLiteral("/sdcard"), {}));
    // Depth 0 covers just the folder itself, so it can stand beside the lock on the file inside
    // it.
    const auto folder = locks.acquire(false, {}, QStringLiteral("/sdcard/DCIM"), {});
    ASSERT_TRUE(folder);
    // Locks are exclusive, so a second one on the same path is refused even at depth 0.
    EXPECT_FALSE(locks.acquire(false, {}, QStringLiteral("/sdcard/DCIM"), {}));
    const auto music = locks.acquire(true, {}, QStringLiteral("/sdcard/Music"), {});
    ASSERT_TRUE(music);
    EXPECT_FALSE(locks.acquire(false, {}, QStringLiteral("/sdcard/Music/b.mp3"), {}));
    EXPECT_TRUE(locks.acquire(true, {}, QStringLiteral("/sdcard/DCIM2"), {}));
    // The first covering lock in the order granted; the excepted token is skipped.
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/DCIM/a.jpg"))->token, file->token);
    // With the file's own lock left out nothing remains, because the folder's lock has depth 0 and
    // does not reach the file.
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/DCIM/a.jpg"), file->token), std::nullopt);
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/Music/x"), music->token), std::nullopt);
}

// What a change must name the tokens of: the locks covering the path, with a subtree those below it, with a change
// of membership a lock on the folder itself.
TEST_F(DavLocks, ProtectingLocksOfAChange)
{
    // The order of these three calls matters: protecting returns locks in the order granted, and
    // the expected lists below are written in that order.
    const auto file = locks.acquire(false, {}, QStringLiteral("/sdcard/docs/report.odt"), {});
    const auto folder = locks.acquire(false, {}, QStringLiteral("/sdcard/docs"), {});
    const auto deep = locks.acquire(true, {}, QStringLiteral("/sdcard/box"), {});
    ASSERT_TRUE(file && folder && deep);
    // Turns tokens into short names so that a failing row can be read. Whatever is neither the
    // file's nor the folder's lock is shown as deep.
    const auto tokens = [&](const QString& path, bool subtree, bool membership) {
        QStringList out;
        for (const DavLock& lock : locks.protecting(path, subtree, membership))
            out << (lock.token == file->token ? "file" : lock.token == folder->token ? "folder" : "deep");
        return out;
    };
    // The two flags widen the search separately. For report.odt with both off only its own lock
    // counts; membership adds the depth-0 lock on docs, since removing the file changes that
    // folder. For new.txt without membership nothing is found, as a depth-0 lock does not cover
    // members. Looking below /sdcard/box must not pick up /sdcard/boxes, nor the reverse.
    const struct {
        const char* path;
        bool subtree, membership;
        QStringList expected;
    } cases[] = {
        {"/sdcard/docs/report.odt", false, false, {"file"}}, // PUT over the file
        {"/sdcard/docs/report.odt", true, true, {"file", "folder"}}, // DELETE or MOVE of the file
        {"/sdcard/docs/new.txt", false, true, {"folder"}}, // PUT of a new member
        {"/sdcard/docs/new.txt", false, false, {}},
        {"/sdcard/docs", true, true, {"file", "folder"}}, // DELETE of the folder
        {"/sdcard/docs", false, false, {"folder"}},
        {"/sdcard", true, true, {"file", "folder", "deep"}},
        {"/sdcard/box/a/b", false, true, {"deep"}}, // MKCOL deep inside
        {"/sdcard/box", true, true, {"deep"}},
        {"/sdcard/boxes", true, true, {}},
        {"/sdcard/docs2", true, true, {}},
        {"/sdcard/DOCS/Report.ODT", false, false, {"file"}}, // other spellings
        {"/sdcard/Docs/new.txt", false, true, {"folder"}},
        {"/SDCARD", true, true, {"file", "folder", "deep"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens(QString::fromLatin1(c.path), c.subtree, c.membership), c.expected) << c.path;

    // Gone with what they locked, under any spelling.
    locks.releaseWithin(QStringLiteral("/sdcard/Docs"));
    // Both locks under docs are gone, the folder's own included, while the one on /sdcard/box lies
    // outside and stays.
    EXPECT_EQ(tokens(QStringLiteral("/sdcard"), true, true), QStringList{"deep"});
    // A token counts for a path when its lock covers that path, so the deep lock on box answers
    // for box/x but not for boxes.
    EXPECT_TRUE(locks.isStateTokenOf(deep->token, QStringLiteral("/sdcard/box/x")));
    EXPECT_FALSE(locks.isStateTokenOf(deep->token, QStringLiteral("/sdcard/boxes")));
}

TEST_F(DavLocks, RefreshKeepsItsPlaceAndReleaseIsExact)
{
    // Both protect /sdcard/x as a whole: the file's lock first, then the folder's own.
    const auto first = locks.acquire(false, {}, QStringLiteral("/sdcard/x/y"), 60s);
    const auto second = locks.acquire(false, {}, QStringLiteral("/sdcard/x"), 60s);
    ASSERT_TRUE(first && second);
    // 50 of the 60 seconds are used up. The refresh counts its 120 seconds from the instant passed
    // in and does not add them to the 10 that were left.
    clock.advanceMs(50'000);
    const auto renewed = locks.refresh(first->token, 120s, clock.now());
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->secondsRemainingAt(clock.now()), 120);
    // The token must survive a refresh, because the holder goes on naming the lock by it.
    EXPECT_EQ(renewed->token, first->token);
    // Asked for the folder with its subtree, which finds the file's lock below and the folder's
    // own. A refresh that removed the lock and appended it again would swap the two.
    const auto protecting = locks.protecting(QStringLiteral("/sdcard/x"), true, false);
    ASSERT_EQ(protecting.size(), 2u);
    EXPECT_EQ(protecting[0].token, first->token); // still first in order
    EXPECT_FALSE(locks.refresh(QStringLiteral("opaquelocktoken:0000000000000000"), 60s, clock.now()));

    EXPECT_FALSE(locks.release(QStringLiteral("opaquelocktoken:unknown")));
    // Releasing an unknown token reports false and leaves the other locks in place.
    EXPECT_TRUE(locks.conflicting(QStringLiteral("/sdcard/x/y")));
    EXPECT_TRUE(locks.release(first->token));
    EXPECT_FALSE(locks.release(first->token));
    // The file is free although the folder is still locked, since that lock has depth 0.
    EXPECT_FALSE(locks.conflicting(QStringLiteral("/sdcard/x/y")));
    EXPECT_EQ(locks.conflicting(QStringLiteral("/sdcard/x"))->token, second->token);
    locks.releaseAll();
    EXPECT_FALSE(locks.conflicting(QStringLiteral("/sdcard/x")));
}

// The If header's lists: tags, Not, state tokens and entity tags; anything that does not parse gives none.
TEST(DavXmlHeaders, IfHeaderLists)
{
    using L = DavXml::IfList;
    using C = DavXml::IfCondition;
    const QString token = QStringLiteral("opaquelocktoken:0123456789abcdef");
    // The two flags of a condition say whether it is negated and whether it is an entity tag.
    // State tokens lose their angle brackets, but entity tags keep their quotes and the W/ mark.
    // Not is read in any letter case. A resource tag applies to each list after it until the next
    // tag, so the third row carries the same address twice; lists without a tag have none set.
    const struct {
        const char* header;
        std::optional<QList<L>> lists;
    } cases[] = {
        {"(<opaquelocktoken:0123456789abcdef>)", QList<L>{{std::nullopt, {C{false, false, token}}}}},
        {" ( Not <DAV:no-lock>  [W/\"1-2\"] ) ",
            QList<L>{{std::nullopt, {C{true, false, "DAV:no-lock"}, C{false, true, "W/\"1-2\""}}}}},
        {"<http://h:1/t/v/a> (<opaquelocktoken:0123456789abcdef> [\"e\"]) (not [\"f\"])",
            QList<L>{{QStringLiteral("http://h:1/t/v/a"), {C{false, false, token}, C{false, true, "\"e\""}}},
                {QStringLiteral("http://h:1/t/v/a"), {C{true, true, "\"f\""}}}}},
        {"<http://h/a> (<x:1>) <http://h/b> (<x:2>)",
            QList<L>{{QStringLiteral("http://h/a"), {C{false, false, "x:1"}}},
                {QStringLiteral("http://h/b"), {C{false, false, "x:2"}}}}},
        {"", std::nullopt},
        {"()", std::nullopt},
        {"(<a>", std::nullopt},
        {"(<a)", std::nullopt},
        {"([\"e\")", std::nullopt},
        {"(Not)", std::nullopt},
        {"(<>)", std::nullopt},
        {"<http://h/a>", std::nullopt},
        {"(<a>) <http://h/b> (<b>)", std::nullopt}, // untagged and tagged lists do not mix
        {"opaquelocktoken:x", std::nullopt},
    };
    // A header that fails to parse gives no value, which differs from an empty list, so the whole
    // optional is compared.
    for (const auto& c : cases)
        EXPECT_EQ(DavXml::parseIfHeader(QString::fromUtf8(c.header)), c.lists) << c.header;
}

TEST(DavXmlHeaders, IfTokensAndLockOwners)
{
    EXPECT_EQ(DavXml::tokensFromIfHeader(std::nullopt), QStringList());
    // Neither the address before the list nor the token after Not is collected.
    EXPECT_EQ(DavXml::tokensFromIfHeader(QStringLiteral(
                  "<http://127.0.0.1:8/t/v/a.txt> (<opaquelocktoken:0123456789abcdef>) (Not <DAV:no-lock>)")),
        QStringList{QStringLiteral("opaquelocktoken:0123456789abcdef")});
    // Tokens from separate lists are gathered into one, in the order of the header.
    EXPECT_EQ(DavXml::tokensFromIfHeader(QStringLiteral("(<opaquelocktoken:a>) (<opaquelocktoken:b>)")),
        (QStringList{QStringLiteral("opaquelocktoken:a"), QStringLiteral("opaquelocktoken:b")}));

    // The owner is the raw text between the tags: inner markup is kept, the white space around it
    // is trimmed.
    EXPECT_EQ(DavXml::ownerFromLockBody(QStringLiteral(
                  "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:owner>\n  <D:href>http://x/~me</D:href>\n"
                  "</D:owner></D:lockinfo>")),
        QStringLiteral("<D:href>http://x/~me</D:href>"));
    // The element is found without a namespace prefix, in capitals and with attributes.
    EXPECT_EQ(DavXml::ownerFromLockBody(QStringLiteral("<lockinfo><OWNER a=\"1\"> me </OWNER></lockinfo>")),
        QStringLiteral("me"));
    EXPECT_EQ(DavXml::ownerFromLockBody(QStringLiteral("<D:lockinfo xmlns:D=\"DAV:\"><D:locktype/></D:lockinfo>")),
        QString());
}

TEST(DavXmlText, EscapeHrefsAndDates)
{
    EXPECT_EQ(DavXml::escape(QStringLiteral("a&b<c>.txt \"q\" it's")),
        QStringLiteral("a&amp;b&lt;c&gt;.txt &quot;q&quot; it's"));
    // Text that already looks escaped is escaped again, so this must be applied exactly once and
    // to the raw text.
    EXPECT_EQ(DavXml::escape(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
    // Takes an unencoded path: slashes stay as separators, other characters are encoded byte by
    // byte in UTF-8 (ä gives %C3%A4), and a percent sign becomes %25. An already encoded path
    // would end up encoded twice.
    EXPECT_EQ(DavXml::encodeHref(QStringLiteral("/sdcard/Anna's Pixel (work)/ä b#?%.jpg")),
        QStringLiteral("/sdcard/Anna's%20Pixel%20(work)/%C3%A4%20b%23%3F%25.jpg"));
    EXPECT_EQ(DavXml::encodeHref(QStringLiteral("/a!~*-_./")), QStringLiteral("/a!~*-_./"));

    const QDateTime rfc(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(DavXml::httpDate(rfc), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    // The same instant written as 09:49:37 at +01:00 must be turned back into UTC before it is
    // labelled GMT.
    EXPECT_EQ(DavXml::httpDate(rfc.toOffsetFromUtc(3600)), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(DavXml::httpDate(QDateTime(QDate(2026, 1, 5), QTime(0, 0, 9), Qt::UTC)),
        QStringLiteral("Mon, 05 Jan 2026 00:00:09 GMT"));
    EXPECT_EQ(DavXml::isoDate(rfc), QStringLiteral("1994-11-06T08:49:37.000Z"));
    // Shown at -02:00 the time reads 06:49:37.042; the output is in UTC again and keeps the
    // milliseconds, which are written with three digits even when zero.
    EXPECT_EQ(DavXml::isoDate(rfc.addMSecs(42).toOffsetFromUtc(-7200)), QStringLiteral("1994-11-06T08:49:37.042Z"));
}

TEST(DavXmlBodies, MultistatusByteForByte)
{
    const QDateTime at(QDate(2024, 3, 1), QTime(12, 0, 5), Qt::UTC);
    // The address is passed in already encoded and is copied (a%26b stays), while the name is raw
    // and gets escaped. The size and type given for the folder must not appear in the output.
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
    // Compared as std::string, for which gtest shows a line by line difference when long texts do
    // not match.
    EXPECT_EQ(DavXml::multistatus(resources).toStdString(), expected.toStdString());
    // No resources still gives a complete document with an empty root element.
    EXPECT_EQ(DavXml::multistatus({}),
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n</D:multistatus>\n"));
}

TEST_F(DavLocks, LockDiscoveryByteForByte)
{
    // The ampersand is bare, which is not well-formed XML: the owner is cut out as text, without a
    // strict parse of the body.
    const QString body
        = QStringLiteral("<D:lockinfo xmlns:D=\"DAV:\"><D:owner><D:href>mailto:a&b</D:href></D:owner></D:lockinfo>");
    const auto lock
        = locks.acquire(true, DavXml::ownerFromLockBody(body), QStringLiteral("/sdcard/My Photos/a b.jpg"), {});
    ASSERT_TRUE(lock);
    // The owner comes back as escaped text, not as markup, so what a client sent cannot add
    // elements to the answer. The lock root is the stored path, percent-encoded here. No duration
    // was asked for, hence 600 seconds.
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
    // Changes a copy only; lockDiscovery writes the lock it is handed and does not look it up in
    // the table.
    shallow.deep = false;
    shallow.owner = DavXml::ownerFromLockBody(QStringLiteral("<D:lockinfo/>"));
    // After 1.5 seconds 598.5 are left, written as 598 because fractions are dropped.
    const QString later = DavXml::lockDiscovery(shallow, clock.now().addMSecs(1500));
    EXPECT_TRUE(later.contains(QStringLiteral("      <D:depth>0</D:depth>\n      <D:owner></D:owner>\n")));
    EXPECT_TRUE(later.contains(QStringLiteral("<D:timeout>Second-598</D:timeout>")));
}

} // namespace
} // namespace tavelo::usb
