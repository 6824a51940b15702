/*
 * Checks the parts of pairing that need no peer: deriving the code both users compare, its display
 * form, the text of the changed-certificate error, the record stored for a peer, the name read
 * from a certificate and the retry loop. Inputs are literals or certificates made on the spot, and
 * each test stands by itself. The retry test alone runs a coroutine, driving it to its end before
 * the counts are read.
 */
#include "platform/openssl_util.h"
#include "run_task.h"
#include "services/pairing/pairing_code.h"
#include "services/pairing/pairing_initiator.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tavelo;
using namespace tavelo::lan;

TEST(PairingCode, SameCodeWhicheverSideAsksAndItsDisplayForm)
{
    const QString a = sha256Hex("initiator certificate");
    const QString b = sha256Hex("responder certificate");
    const QString raw = pairing::symmetricPairFingerprint(a, b);
    EXPECT_EQ(raw, pairing::symmetricPairFingerprint(b, a));
    // Sorting the two hashes before joining them makes the code independent of who asks. The
    // expected value is rebuilt by hand, so a change of separator, suffix or length shows up.
    const QString smaller = a < b ? a : b;
    const QString larger = a < b ? b : a;
    EXPECT_EQ(raw, sha256Hex((smaller + "|" + larger + "-pair").toUtf8()).left(16));
    EXPECT_EQ(raw.size(), 16);

    const QString shown = pairing::formatFingerprint(raw);
    EXPECT_EQ(shown.size(), 19);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{4}(-[0-9A-F]{4}){3}$").match(shown).hasMatch()) << shown.toStdString();
}

TEST(PairingCode, DisplayFormTable)
{
    const struct {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"0123456789abcdef", "0123-4567-89AB-CDEF"},
        {"01:23 45zz67", "0123-4567"}, // only hex digits count
        {"0123456789abcdef0123", "0123-4567-89AB-CDEF"}, // at most four groups
        {"abcde", "ABCD-E"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairing::formatFingerprint(c.raw), c.shown) << c.raw;
}

TEST(PairingCode, PeerCertificateChangedText)
{
    EXPECT_EQ(PeerCertificateChanged(QString("abcdef0123456789"), QString("0011223344556677")).message(),
        "peer certificate changed since the code was shown (abcdef01, expected 00112233)");
    EXPECT_EQ(PeerCertificateChanged(std::nullopt, QString("0011223344556677")).message(),
        "peer certificate changed since the code was shown (none, expected 00112233)");
}

TEST(PairingCode, PairedRecordTakesTheSenderAtTheConnectionsAddress)
{
    DeviceInfo known;
    known.id = "known";
    known.name = "Known";
    DeviceInfo sent = known;
    sent.name = "Renamed";
    sent.ipAddress = "10.9.9.9";
    const DeviceInfo fromSender = PairingInitiator::pairedRecordFrom(sent.toJson(), known, "192.168.1.5", 4000);
    EXPECT_EQ(fromSender.name, "Renamed");
    EXPECT_EQ(fromSender.ipAddress, "192.168.1.5");
    EXPECT_EQ(fromSender.port, 4000);
    // A null, a bare string and an object whose id is a number all fall back to the known record,
    // still with the connection's address.
    for (const Json& bad : {Json(), Json("text"), Json{{"id", 5}}}) {
        const DeviceInfo fallback = PairingInitiator::pairedRecordFrom(bad, known, "192.168.1.5", 4000);
        EXPECT_EQ(fallback.name, "Known");
        EXPECT_EQ(fallback.ipAddress, "192.168.1.5");
    }
}

TEST(PairingCode, CommonNameOfPem)
{
    EXPECT_EQ(IdentityService::cnOfPem("not a certificate"), std::nullopt);
    const auto identity = generateSelfSignedIdentity("0123456789abcdef", 1'750'000'000);
    ASSERT_TRUE(identity);
    EXPECT_EQ(IdentityService::cnOfPem(identity.value().certPem), "0123456789abcdef");
}

TEST(PairingCode, RetryWithDelaysReportsEachFailureAndStopsWhereTold)
{
    using std::chrono::milliseconds;
    // Two delays allow three attempts: two failures still succeed on the third, three use up the
    // delays and the last error comes out. A non-retryable error ends the loop after one attempt.
    const struct {
        int failures;
        bool retryable;
        int attempts;
        bool succeeds;
    } cases[] = {
        {0, true, 1, true},
        {2, true, 3, true},
        {3, true, 3, false},
        {5, false, 1, false},
    };
    for (const auto& c : cases) {
        int attempts = 0;
        QList<int> reported;
        // A coroutine lambda reads its captures through the lambda object, so it is a named local
        // that outlives the run.
        auto attempt = [&]() -> QCoro::Task<void> {
            ++attempts;
            if (attempts <= c.failures)
                throw std::runtime_error("refused");
            co_return;
        };
        bool ok = true;
        try {
            tavelo::test::runTask(PairingInitiator::retryWithDelays(
                attempt, [&](int n, const std::exception&) { reported << n; },
                [&](const std::exception&) { return c.retryable; }, {milliseconds(1), milliseconds(2)}));
        } catch (const std::runtime_error&) {
            ok = false;
        }
        EXPECT_EQ(attempts, c.attempts) << c.failures;
        EXPECT_EQ(ok, c.succeeds) << c.failures;
        // The failure that ends the loop is reported too: five planned failures with one attempt
        // give min(5, 1) = 1 report.
        EXPECT_EQ(reported.size(), std::min(c.failures, c.attempts)) << c.failures;
    }
}
