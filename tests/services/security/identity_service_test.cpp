#include "fake_clock.h"
#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "platform/preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/records/errors.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QTemporaryDir>

using namespace tavelo;
using namespace tavelo::lan;
using namespace std::chrono_literals;
using test::FakeSecureStore;
using test::MemoryPreferenceStore;
using test::runTask;

namespace {

const QString kKey = IdentityService::kKeyItem;
const QString kCert = IdentityService::kCertItem;

class Identity : public ::testing::Test {
protected:
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    test::FakeClock clock;

    std::unique_ptr<IdentityService> start(std::chrono::milliseconds limit = 60s)
    {
        auto identity = std::make_unique<IdentityService>(store, prefs, "0123456789abcdef", limit, clock);
        runTask(identity->initialize());
        return identity;
    }

    static GeneratedIdentity otherIdentity()
    {
        static const GeneratedIdentity made = generateSelfSignedIdentity("other", 1'750'000'000).value();
        return made;
    }
};

QString run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(Identity, FirstRunCreatesAndStoresThenLoads)
{
    auto first = start();
    EXPECT_EQ(first->outcome(), IdentityOutcome::created);
    EXPECT_EQ(first->identityNotice(), std::nullopt);
    EXPECT_EQ(store->values.keys(), (QStringList{kCert, kKey}));
    EXPECT_TRUE(store->values[kKey].startsWith("b64:"));
    EXPECT_TRUE(IdentityService::decodeSecret(store->values[kKey]).startsWith("-----BEGIN PRIVATE KEY-----\n"));
    EXPECT_EQ(IdentityService::decodeSecret(store->values[kCert]), first->certPem());
    EXPECT_EQ(prefs->getString(kCert), first->certPem());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(first->certFingerprint()).hasMatch());

    store->log.clear();
    auto second = start();
    EXPECT_EQ(second->outcome(), IdentityOutcome::loaded);
    EXPECT_EQ(second->certFingerprint(), first->certFingerprint());
    EXPECT_EQ(store->log, (QStringList{"read " + kKey, "read " + kCert})); // nothing to heal
}

TEST_F(Identity, EmptiedStoreDropsPinsOnlyWhenThereWasAnEarlierIdentity)
{
    struct Case {
        const char* name;
        bool keepPrefCert;
        bool pin;
        IdentityOutcome outcome;
        std::optional<IdentityNotice> notice;
    };
    const Case cases[] = {
        {"pins and certificate copy", true, true, IdentityOutcome::recreatedAfterKeyLoss, IdentityNotice::repairNeeded},
        {"pins only", false, true, IdentityOutcome::recreatedAfterKeyLoss, IdentityNotice::repairNeeded},
        {"certificate copy only", true, false, IdentityOutcome::recreatedAfterKeyLoss, std::nullopt},
        {"nothing", false, false, IdentityOutcome::created, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<FakeSecureStore>();
        prefs = std::make_shared<MemoryPreferenceStore>();
        const QString before = start()->certFingerprint();
        if (c.pin)
            prefs->setString("paired_cert_peer1", otherIdentity().certPem);
        if (!c.keepPrefCert)
            prefs->remove(kCert);
        store->values.clear();

        auto again = start();
        EXPECT_EQ(again->outcome(), c.outcome);
        EXPECT_EQ(again->identityNotice(), c.notice);
        EXPECT_NE(again->certFingerprint(), before);
        EXPECT_FALSE(prefs->contains("paired_cert_peer1"));
        EXPECT_EQ(again->droppedPinCount(), c.pin ? 1 : 0);
        EXPECT_TRUE(store->values.contains(kKey));
    }
}

TEST_F(Identity, StoreThatDoesNotAnswerGivesATemporaryIdentity)
{
    auto stored = start();
    const auto storedValues = store->values;
    const QString storedCert = stored->certPem();

    store->faults.hang("read");
    auto temporary = start(5ms);
    EXPECT_EQ(temporary->outcome(), IdentityOutcome::keyStoreUnreadable);
    EXPECT_TRUE(temporary->keyStoreTimedOut());
    EXPECT_NE(temporary->certPem(), storedCert);
    EXPECT_EQ(temporary->identityNotice(), IdentityNotice::keyStoreUnreadable); // told also without pins
    EXPECT_EQ(store->values, storedValues);
    EXPECT_EQ(prefs->getString(kCert), storedCert);

    prefs->setString("paired_cert_peer1", otherIdentity().certPem);
    auto withPins = start(5ms);
    EXPECT_EQ(withPins->identityNotice(), IdentityNotice::keyStoreUnreadable);
    EXPECT_TRUE(prefs->contains("paired_cert_peer1"));
}

// Unlike a store that kept start-up waiting, a missing one is told only when pairings are at stake.
TEST_F(Identity, NoSecretServiceGivesATemporaryIdentityToldOnlyWithPins)
{
    const SecureStoreError none("NoBackendAvailable", "no Secret Service on the bus");
    store->faults.fail("read", "", none);
    store->faults.fail("write", "", none);
    auto identity = start();
    EXPECT_EQ(identity->outcome(), IdentityOutcome::keyStoreUnreadable);
    EXPECT_FALSE(identity->keyStoreTimedOut());
    EXPECT_EQ(identity->identityNotice(), std::nullopt);

    prefs->setString("paired_cert_peer1", otherIdentity().certPem);
    EXPECT_EQ(start()->identityNotice(), IdentityNotice::keyStoreUnreadable);
}

TEST_F(Identity, CorruptStoreIsReportedAndRepairable)
{
    const QString storedCert = start()->certPem();
    const auto storedValues = store->values;
    struct Case {
        const char* name;
        std::function<void()> corrupt;
    };
    const Case cases[] = {
        {"not base64", [&] { store->values[kKey] = "b64:@@@not base64@@@"; }},
        {"not a key",
            [&] { store->values[kKey] = IdentityService::encodeSecret("-----BEGIN PRIVATE KEY-----\nAAAA\n"); }},
        {"store says parse_error",
            [&] { store->faults.fail("read", kKey, SecureStoreError("StorageError", "parse_error: bad item")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->values = storedValues;
        store->faults.clear();
        c.corrupt();
        auto identity = start();
        EXPECT_EQ(identity->outcome(), IdentityOutcome::keyStoreUnreadable);
        EXPECT_TRUE(identity->keyStoreCorrupt());
        EXPECT_EQ(identity->identityNotice(), IdentityNotice::keyStoreCorrupt);
        EXPECT_EQ(prefs->getString(kCert), storedCert); // kept for a later run

        store->faults.clear();
        EXPECT_TRUE(runTask(identity->repairKeyStore()));
        EXPECT_TRUE(store->values.isEmpty());
        EXPECT_FALSE(runTask(identity->repairKeyStore()));
    }
}

TEST_F(Identity, RepairWithoutCorruptionDeletesNothing)
{
    auto identity = start();
    EXPECT_FALSE(runTask(identity->repairKeyStore()));
    EXPECT_FALSE(store->log.contains("deleteAll"));
}

TEST_F(Identity, StaleCertificateCopyIsNotLoadedWithTheKey)
{
    const QString good = start()->certPem();
    prefs->setString(kCert, otherIdentity().certPem); // a copy that belongs to another key

    auto healed = start();
    EXPECT_EQ(healed->outcome(), IdentityOutcome::loaded);
    EXPECT_EQ(healed->certPem(), good);
    EXPECT_EQ(prefs->getString(kCert), good);

    // Neither copy belongs to the key: the key counts as lost.
    prefs->setString(kCert, otherIdentity().certPem);
    store->values[kCert] = IdentityService::encodeSecret(otherIdentity().certPem);
    auto recreated = start();
    EXPECT_EQ(recreated->outcome(), IdentityOutcome::recreatedAfterKeyLoss);
    EXPECT_NE(recreated->certPem(), good);
    EXPECT_TRUE(privateKeyMatchesCertificate(
        IdentityService::decodeSecret(store->values[kKey]), derFromPem(recreated->certPem()).value()));
}

TEST_F(Identity, OlderFormsAndMissingCopiesAreHealed)
{
    auto first = start();
    const QString keyPem = IdentityService::decodeSecret(store->values[kKey]);
    store->values[kKey] = keyPem; // the older literal form
    store->values.remove(kCert);

    auto healed = start();
    EXPECT_EQ(healed->outcome(), IdentityOutcome::loaded);
    EXPECT_EQ(store->values[kKey], IdentityService::encodeSecret(keyPem));
    EXPECT_EQ(store->values[kCert], IdentityService::encodeSecret(first->certPem()));

    prefs->remove(kCert);
    auto fromStore = start();
    EXPECT_EQ(fromStore->outcome(), IdentityOutcome::loaded);
    EXPECT_EQ(prefs->getString(kCert), first->certPem());
}

TEST_F(Identity, FailedKeyWriteKeepsTheNewIdentityForThisRunOnly)
{
    prefs->setString("paired_cert_peer1", otherIdentity().certPem);
    store->faults.fail("write", kKey, SecureStoreError("AccessDenied", "collection locked"));
    auto identity = start();
    EXPECT_EQ(identity->outcome(), IdentityOutcome::keyStoreUnreadable);
    EXPECT_FALSE(identity->certFingerprint().isEmpty());
    EXPECT_TRUE(prefs->contains("paired_cert_peer1"));
    EXPECT_FALSE(prefs->contains(kCert));
}

TEST_F(Identity, StateErrorsBeforeInitialize)
{
    IdentityService identity(store, prefs, "id");
    try {
        (void)identity.certPem();
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_EQ(e.displayText(), "Bad state: IdentityService.initialize() not called");
    }
    EXPECT_THROW((void)identity.certFingerprint(), StateError);
}

TEST_F(Identity, PinsAndContexts)
{
    auto identity = start();
    QStringList pems;
    for (const char* id : {"a", "b", "c"}) {
        pems << generateSelfSignedIdentity(id, 1'750'000'000).value().certPem;
        identity->pinPeerCert(id, pems.last());
    }
    prefs->setString("paired_cert_empty", "");
    EXPECT_EQ(identity->allPinnedPeerCertPems().size(), 3);

    QSslConfiguration server = identity->serverContext();
    QStringList trusted;
    for (const QSslCertificate& c : server.caCertificates())
        trusted << IdentityService::fingerprintOf(c);
    QStringList expected;
    for (const QString& pem : pems)
        expected << *IdentityService::fingerprintOfPem(pem);
    std::sort(trusted.begin(), trusted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(trusted, expected);
    EXPECT_EQ(server.peerVerifyMode(), QSslSocket::QueryPeer);
    EXPECT_EQ(IdentityService::fingerprintOf(server.localCertificate()), identity->certFingerprint());
    EXPECT_FALSE(server.privateKey().isNull());

    QSslConfiguration client = identity->clientContext();
    EXPECT_TRUE(client.caCertificates().isEmpty());
    EXPECT_FALSE(client.privateKey().isNull());
    EXPECT_TRUE(identity->webContext().caCertificates().isEmpty());

    identity->unpinPeerCert("b");
    EXPECT_EQ(identity->serverContext().caCertificates().size(), 2); // rebuilt after the change

    EXPECT_EQ(identity->getPinnedCertFingerprint("a"), IdentityService::fingerprintOfPem(pems[0]));
    EXPECT_EQ(identity->getPinnedCertFingerprint("b"), std::nullopt);
    prefs->setString("paired_cert_bad", "-----BEGIN CERTIFICATE-----\n%%%\n-----END CERTIFICATE-----");
    EXPECT_THROW(identity->getPinnedCertFingerprint("bad"), TransferException);
    EXPECT_EQ(IdentityService::fingerprintOfPem("  \n"), std::nullopt);
}

// The settings file reads "/" and "\" in a key as group separators, so a peer calling itself "<id>/" would reach
// the pin of the device "<id>": its pairing would replace that pin and its unpairing remove it.
TEST(DeviceIdKeys, AnIdWithASeparatorNeverReachesAnotherDevicesPin)
{
    QTemporaryDir dir;
    auto prefs = std::make_shared<SettingsPreferenceStore>(dir.filePath("prefs.ini"));
    prefs->setString("paired_cert_victim/", "planted");
    ASSERT_EQ(prefs->getString("paired_cert_victim"), "planted"); // the collision itself
    prefs->remove("paired_cert_victim");

    IdentityService identity(std::make_shared<FakeSecureStore>(), prefs, "0123456789abcdef");
    runTask(identity.initialize());
    const QString victim = generateSelfSignedIdentity("victim", 1'750'000'000).value().certPem;
    const QString other = generateSelfSignedIdentity("victim/", 1'750'000'000).value().certPem;
    identity.pinPeerCert("victim", victim);
    for (const char* id : {"victim/", "victim\\", "/victim", "victim/x", "", "v ictim"}) {
        EXPECT_THROW(identity.pinPeerCert(id, other), ArgumentError) << id;
        EXPECT_THROW(identity.unpinPeerCert(id), ArgumentError) << id;
        EXPECT_EQ(identity.getPinnedCertFingerprint(id), std::nullopt) << id;
    }
    EXPECT_EQ(identity.getPinnedCertFingerprint("victim"), IdentityService::fingerprintOfPem(victim));
    EXPECT_EQ(identity.allPinnedPeerCertPems(), QStringList{victim});
}

TEST_F(Identity, CertificateMatchesOpenSslsReading)
{
    auto identity = start();
    QTemporaryDir dir;
    const QString certFile = dir.filePath("cert.pem");
    QFile f(certFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(identity->certPem().toUtf8());
    f.close();

    const QString text = run("openssl", {"x509", "-in", certFile, "-text", "-noout"});
    for (const char* expected : {"Version: 3 (0x2)", "Serial Number: 1 (0x1)",
             "Signature Algorithm: sha256WithRSAEncryption", "Issuer: CN = 0123456789abcdef",
             "Subject: CN = 0123456789abcdef", "Public-Key: (2048 bit)", "Exponent: 65537 (0x10001)"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();

    const QString fp = run("openssl", {"x509", "-in", certFile, "-noout", "-fingerprint", "-sha256"});
    EXPECT_EQ(fp.section('=', 1).trimmed().remove(':').toLower(), identity->certFingerprint());

    const QSslCertificate cert(identity->certPem().toUtf8(), QSsl::Pem);
    EXPECT_EQ(cert.effectiveDate().toSecsSinceEpoch(), clock.nowMs() / 1000);
    EXPECT_EQ(cert.effectiveDate().daysTo(cert.expiryDate()), 3650);

    const QString key = IdentityService::decodeSecret(store->values[kKey]);
    EXPECT_TRUE(run("openssl", {"pkey", "-check", "-noout"}, key.toUtf8()).contains("Key is valid"));
}

TEST(Certificates, ValidityPastTheUtcTimeRangeIsKept)
{
    const qint64 in2045 = QDateTime(QDate(2045, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const GeneratedIdentity made = generateSelfSignedIdentity("late", in2045).value();
    const QSslCertificate cert(made.certPem.toUtf8(), QSsl::Pem);
    EXPECT_EQ(cert.expiryDate().date(), QDate(2045, 6, 1).addDays(3650));
}

TEST(Certificates, BytesAfterTheCertificateMakeItUnreadable)
{
    const QString pem = generateSelfSignedIdentity("0123456789abcdef", 1'750'000'000).value().certPem;
    const QByteArray der = derFromPem(pem).value();
    for (const QByteArray& extra : {QByteArray(1, '\0'), QByteArray("tail"), der}) {
        const QString padded = certificatePemFromDer(der + extra);
        EXPECT_FALSE(derFromPem(padded)) << extra.size();
        EXPECT_EQ(IdentityService::fingerprintOfPem(padded), std::nullopt) << extra.size();
        EXPECT_EQ(IdentityService::cnOfPem(padded), std::nullopt) << extra.size();
        EXPECT_EQ(certificateCommonName(der + extra), std::nullopt) << extra.size();
    }
    EXPECT_EQ(IdentityService::cnOfPem(pem), "0123456789abcdef");
}

TEST(Certificates, CommonNameIsReadStructurally)
{
    const GeneratedIdentity own = generateSelfSignedIdentity("abc, CN=other", 1'750'000'000).value();
    EXPECT_EQ(certificateCommonName(derFromPem(own.certPem).value()), "abc, CN=other");

    // Subjects with two common names, or none, have no device id.
    QTemporaryDir dir;
    for (const char* subject : {"/CN=first/CN=second", "/O=No Common Name"}) {
        const QString certFile = dir.filePath("c.pem");
        run("openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                dir.filePath("k.pem"), "-out", certFile, "-subj", subject, "-days", "1"});
        QFile f(certFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(certificateCommonName(derFromPem(QString::fromUtf8(f.readAll())).value()), std::nullopt) << subject;
    }
    EXPECT_EQ(certificateCommonName("not a certificate"), std::nullopt);
}
