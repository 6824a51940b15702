/*
 * Checks the rules a message must meet before it is believed: the protocol envelope, a sender id
 * equal to the name in the peer's certificate, a timestamp close to the local clock, an unused
 * nonce and an exact HMAC. Validating a nonce and recording it are separate calls, both working on
 * a NonceCache that outlives the single message. The later tests take that cache alone and follow
 * its entries through loading, pruning, the size cap and delayed saving. Time comes from a fake
 * clock, while the cache's timers need the Qt event loop to run.
 */
#include "fake_clock.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "services/security/certificate_utils.h"
#include "services/security/nonce_cache.h"
#include "services/security/protocol_security.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tavelo;
using namespace tavelo::lan;
using test::MemoryPreferenceStore;
namespace PS = ProtocolSecurity;

namespace {

// Folds a result into one string so that the tables can hold "ok" and refusals in the same column.
// A refusal without a reason shows as "?" and so matches no row.
QString reasonOf(const SenderAuthResult& r)
{
    return r.ok ? QStringLiteral("ok") : r.reason.value_or("?");
}

// The name goes into the certificate as it stands, so a comma or "CN=" inside it remains part of a
// single common name.
QSslCertificate certFor(const QString& cn)
{
    return QSslCertificate(generateSelfSignedIdentity(cn, 1'750'000'000).value().certPem.toUtf8(), QSsl::Pem);
}

// A certificate with any subject, made by the openssl program.
QSslCertificate opensslCert(const QString& subject)
{
    // The directory is deleted on return, so the certificate has to be read into memory first. The
    // openssl program must be installed: without its output file the certificate is null, and the
    // rows using it would report "no peer cert".
    QTemporaryDir dir;
    // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
    QProcess::execute("openssl",
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
            dir.filePath("k"), "-out", dir.filePath("c"), "-subj", subject, "-days", "1"});
    QFile f(dir.filePath("c"));
    f.open(QIODevice::ReadOnly);
    return QSslCertificate(f.readAll(), QSsl::Pem);
}

} // namespace

TEST(ProtocolSecurity, PairRequestEnvelopeReasons)
{
    // The magic must match exactly, and a trailing space is enough to fail. The version must be a
    // JSON integer: 3.0 and "3" count as missing, not as 3. Three is the lowest version accepted,
    // and higher ones such as 7 pass.
    const struct {
        Json message;
        const char* reason;
    } cases[] = {
        {{{"magic", "TAVELO_TRANSFER_V1"}, {"protocolVersion", 3}}, "ok"},
        {{{"magic", "TAVELO_TRANSFER_V1"}, {"protocolVersion", 7}}, "ok"},
        {{{"protocolVersion", 3}}, "bad magic"},
        {{{"magic", "TAVELO_TRANSFER_V2"}, {"protocolVersion", 3}}, "bad magic"},
        {{{"magic", "TAVELO_TRANSFER_V1 "}, {"protocolVersion", 3}}, "bad magic"},
        {{{"magic", 1}, {"protocolVersion", 3}}, "bad magic"},
        {{{"magic", "TAVELO_TRANSFER_V1"}}, "missing protocolVersion"},
        {{{"magic", "TAVELO_TRANSFER_V1"}, {"protocolVersion", 3.0}}, "missing protocolVersion"},
        {{{"magic", "TAVELO_TRANSFER_V1"}, {"protocolVersion", "3"}}, "missing protocolVersion"},
        {{{"magic", "TAVELO_TRANSFER_V1"}, {"protocolVersion", 2}}, "protocolVersion 2 < required 3"},
        {{{"magic", "TAVELO_TRANSFER_V1"}, {"protocolVersion", -5}}, "protocolVersion -5 < required 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reasonOf(PS::validatePairRequestEnvelope(c.message)), c.reason) << c.message.dump();
    // An array is refused with a plain false, even though it contains the right magic text.
    EXPECT_FALSE(PS::validateProtocolEnvelope(Json::array({"TAVELO_TRANSFER_V1"})));
}

TEST(ProtocolSecurity, SenderMustBeTheCertificatesOneCommonName)
{
    const QSslCertificate device = certFor("0123456789abcdef");
    // One common name whose text looks like two. Code that searched the printed subject for "CN="
    // could find the device id in it; the expected reason shows that the name is read whole.
    const QSslCertificate crafted = certFor("abc, CN=0123456789abcdef");
    // Two common names leave it open which one identifies the device, so such a certificate is
    // treated as if it had none.
    const QSslCertificate twoNames = opensslCert("/CN=0123456789abcdef/CN=other");
    const QSslCertificate noName = opensslCert("/O=Nobody");
    // The comparison respects case: an id ending in F does not match a name ending in f. A missing
    // and an empty sender id give the same reason.
    const struct {
        std::optional<QString> sender;
        QSslCertificate cert;
        const char* reason;
    } cases[] = {
        {"0123456789abcdef", device, "ok"},
        {"0123456789abcdef", QSslCertificate(), "no peer cert"},
        {std::nullopt, device, "no sender id"},
        {"", device, "no sender id"},
        {"0123456789abcdef", noName, "no CN in cert"},
        {"0123456789abcdef", twoNames, "no CN in cert"},
        {"0123456789abcdeF", device, "sender id (0123456789abcdeF) != cert CN (0123456789abcdef)"},
        {"0123456789abcdef", crafted, "sender id (0123456789abcdef) != cert CN (abc, CN=0123456789abcdef)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reasonOf(PS::verifySenderMatchesCert(c.sender, c.cert)), c.reason) << c.reason;
}

TEST(ProtocolSecurity, TimestampDriftAndReplay)
{
    test::FakeClock clock;
    NonceCache cache(std::make_shared<MemoryPreferenceStore>(), clock);
    const qint64 now = clock.nowMs();
    auto msg = [](Json ts, Json nonce) { return Json{{"timestamp", ts}, {"nonce", nonce}}; };
    // b mixes upper and lower case to show that both are accepted in a received nonce.
    const std::string a(32, 'a'), b = "0123456789ABCDEF0123456789abcdef", c(32, 'c');

    // The limit of 300,000 ms is inclusive and works in both directions: exactly five minutes
    // early or late passes, and one millisecond more is refused.
    EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(msg(now - 300'000, a), cache, now)), "ok");
    EXPECT_FALSE(cache.contains(QString::fromStdString(a))); // checking records nothing
    PS::recordNonce(msg(now - 300'000, a), cache, now);
    EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(msg(now + 300'000, b), cache, now)), "ok");
    EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(msg(now - 300'001, c), cache, now)), "timestamp drift 300001ms");
    EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(msg(now + 300'001, c), cache, now)), "timestamp drift 300001ms");
    // The timestamp is fresh this time, so the refusal rests on the nonce alone.
    EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(msg(now, a), cache, now)), "nonce replay");
    // The cache keeps the time of acceptance, not the message's own timestamp, which was 300,000
    // ms older. With the older time the entry would expire at once, while the message could still
    // be replayed.
    EXPECT_EQ(cache.acceptedAt(QString::fromStdString(a)), now);

    // Only the form nonces are made in counts; anything else is a missing nonce and is never recorded.
    for (const Json& bad : {msg(double(now), c), msg(nullptr, c), Json::object()})
        EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(bad, cache, now)), "missing timestamp/nonce") << bad.dump();
    // Wrong type, wrong length (0, 31, 33 and 1,048,576 characters) and characters that are not
    // hex digits. recordNonce repeats the check, so a bad nonce cannot fill the cache even when
    // the caller skips validation.
    for (const Json& nonce : {Json(""), Json(5), Json(std::string(31, 'c')), Json(std::string(33, 'c')),
             Json(std::string(31, 'c') + "g"), Json(std::string(30, 'c') + "/x"), Json(std::string(1 << 20, 'c'))}) {
        EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(msg(now, nonce), cache, now)), "missing timestamp/nonce")
            << nonce.dump().substr(0, 40);
        PS::recordNonce(msg(now, nonce), cache, now);
    }
    // Only a is in the cache: b passed validation but was never recorded.
    EXPECT_EQ(cache.size(), 1);
    // The distance from now to the smallest 64-bit value is now + 2^63, which does not fit a
    // signed 64-bit integer. The expected number is worked out unsigned, and the code under test
    // must not overflow either.
    EXPECT_EQ(reasonOf(PS::validateNonceTimestamp(msg(std::numeric_limits<qint64>::min(), c), cache, now)),
        QString("timestamp drift %1ms").arg(quint64(now) + (quint64(1) << 63)));

    const QString n = PS::newNonce();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(n).hasMatch());
    EXPECT_NE(n, PS::newNonce());
}

TEST(ProtocolSecurity, HmacSignAndExactVerify)
{
    // RFC 4231, test case 2.
    const QString sig = PS::hmacSign("Jefe", "what do ya want for nothing?");
    EXPECT_EQ(sig, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_TRUE(PS::hmacVerify("Jefe", "what do ya want for nothing?", sig));
    // Verification is exact: upper-case digits, 63 of the 64 digits, or one changed character in
    // the message each make it fail.
    EXPECT_FALSE(PS::hmacVerify("Jefe", "what do ya want for nothing?", sig.toUpper()));
    EXPECT_FALSE(PS::hmacVerify("Jefe", "what do ya want for nothing?", sig.left(63)));
    EXPECT_FALSE(PS::hmacVerify("Jefe", "what do ya want for nothing!", sig));
    // Keys longer than the block are hashed first (RFC 4231, test case 6).
    EXPECT_EQ(PS::hmacSign(QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(NonceCacheTest, LoadPrunesAndKeepsTheNewest)
{
    test::FakeClock clock;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    const qint64 now = clock.nowMs();
    Json stored = Json::object();
    // Times run from now - 6000 for n0 to now - 1 for n5999, all well inside the five minutes.
    // With "edge" there are 6,001 fresh entries, and the cap of 5,000 keeps n1000 to n5999.
    for (int i = 0; i < 6000; ++i)
        stored["n" + std::to_string(i)] = now - 6000 + i; // n0 is the oldest
    stored["old"] = now - 300'001;
    stored["edge"] = now - 300'000;
    // The time is a string instead of a number, so the entry is not taken.
    stored["text"] = "12345";
    prefs->setString(NonceCache::kPreferenceKey, QString::fromStdString(stored.dump()));

    auto cache = NonceCache::load(prefs, clock);
    EXPECT_EQ(cache->size(), 5000);
    EXPECT_TRUE(cache->contains("n5999"));
    EXPECT_TRUE(cache->contains("n1000"));
    EXPECT_FALSE(cache->contains("n999"));
    EXPECT_FALSE(cache->contains("old"));
    EXPECT_FALSE(cache->contains("edge")); // oldest of the fresh ones, cut by the cap
    EXPECT_FALSE(cache->contains("text"));

    // Writes the pruned set and reads it back, to show that both the count and the acceptance
    // times survive.
    cache->persist();
    auto again = NonceCache::load(prefs, clock);
    EXPECT_EQ(again->size(), 5000);
    EXPECT_EQ(again->acceptedAt("n5999"), now - 1);
}

TEST(NonceCacheTest, UnreadableStoredFormsLoadWhatTheyCan)
{
    test::FakeClock clock;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    const qint64 now = clock.nowMs();
    // Text that does not parse and JSON that is not an object both give an empty cache instead of
    // an error.
    for (const QString& text : {QString("not json"), QString("[1,2]")}) {
        prefs->setString(NonceCache::kPreferenceKey, text);
        EXPECT_EQ(NonceCache::load(prefs, clock)->size(), 0);
    }
    // A time out of range ends the load; what came before stays.
    prefs->setString(NonceCache::kPreferenceKey, QString(R"({"a":%1,"b":9000000000000000000,"c":%1})").arg(now));
    auto cache = NonceCache::load(prefs, clock);
    EXPECT_TRUE(cache->contains("a"));
    // "c" has a valid time but stands after the bad entry, so it is not loaded. The result depends
    // on the order of the stored text.
    EXPECT_EQ(cache->size(), 1);
    // The smallest 64-bit time, as a hand-edited store may hold it, is out of range like any other.
    prefs->setString(NonceCache::kPreferenceKey, QString(R"({"a":%1,"b":-9223372036854775808})").arg(now));
    EXPECT_EQ(NonceCache::load(prefs, clock)->size(), 1);
    // An entry exactly five minutes old stays.
    prefs->setString(NonceCache::kPreferenceKey, QString(R"({"a":%1})").arg(now - 300'000));
    EXPECT_TRUE(NonceCache::load(prefs, clock)->contains("a"));
}

TEST(NonceCacheTest, SavesAreDebouncedAndPruningRunsOnItsOwnTimer)
{
    test::FakeClock clock;
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NonceCache cache(prefs, clock);
    // Even a delay of zero goes through a timer, so the write happens only when events are
    // processed.
    cache.setSaveDelay(std::chrono::milliseconds(0));
    cache.record("a", clock.nowMs());
    // Taken as a baseline, since the checks below are about how many writes are added, not the
    // total.
    const int writes = prefs->writeCount();
    for (int i = 0; i < 5; ++i)
        cache.scheduleSave();
    EXPECT_EQ(prefs->writeCount(), writes); // nothing until the timer fires
    QCoreApplication::processEvents();
    // The record and the five requests are merged into a single write.
    EXPECT_EQ(prefs->writeCount(), writes + 1);

    // Moves the entry one millisecond past its lifetime. The fake clock decides its age, but the 2
    // ms prune timer runs in real time, hence the loop below.
    clock.advanceMs(300'001);
    cache.startPeriodicPrune(std::chrono::milliseconds(2));
    QDeadlineTimer deadline(10'000);
    // Waits for the saved text and not just for an empty cache, because the save follows the prune
    // on a timer of its own. Ten seconds is the upper limit if it never comes.
    while (prefs->getString(NonceCache::kPreferenceKey) != "{}" && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(cache.size(), 0);
    EXPECT_EQ(prefs->getString(NonceCache::kPreferenceKey), "{}"); // the prune asked for a save

    // Further prunes that change nothing write nothing.
    const int afterPrune = prefs->writeCount();
    for (int i = 0; i < 5; ++i) {
        cache.prune();
        cache.scheduleSave();
        QCoreApplication::processEvents();
    }
    // An explicit persist() also skips the write when nothing has changed since the last one.
    cache.persist();
    EXPECT_EQ(prefs->writeCount(), afterPrune);
}
