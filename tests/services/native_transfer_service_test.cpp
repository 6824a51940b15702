/*
 * Drives a NativeTransferService through start-up, restarts, pairing and discovery, with fake
 * stores in place of the real key store. A test builds the service over a preference store and a
 * FakeSecureStore, runs initialize() to its end with runTask, then reads the result back through
 * the service or the stores. A restart is played by building a second service on the same stores,
 * so what carries over shows what was saved. internalsOf() gives access to parts such as the
 * pairing recorder and the server. Tests that check log lines share one global pointer, which they
 * set and clear around the start they observe.
 */
#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "native_service_internals.h"
#include "run_task.h"
#include "services/connections/transfer_server.h"
#include "services/native_transfer_service.h"
#include "services/pairing/pairing_recorder.h"
#include "services/records/errors.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"
#include "services/security/nonce_cache.h"
#include "services/security/paired_device_directory.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <utility>

using namespace tavelo::lan;
using tavelo::test::FakeSecureStore;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::runTask;

namespace {

// The fixed port shows up again in localDevice() until the server has bound; a test that needs a
// real listening port sets it to 0 first.
TransferConfig testConfig()
{
    return TransferConfig{.deviceName = "Studio", .port = 53999, .downloadDir = "/tmp"};
}

} // namespace

TEST(NativeTransferService, StateErrorsBeforeInitialize)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    // Three getters and one setter are wrapped in lambdas so that one loop can try them. The casts
    // to void drop the results, since only the exception counts.
    for (auto call : std::initializer_list<std::function<void()>>{[&] { (void)service.identity(); },
             [&] { (void)service.localDevice(); }, [&] { (void)service.config(); },
             [&] { service.setPairedOnly(true); }}) {
        try {
            call();
            // Reached only when the call returns normally. The failure is not fatal, so the
            // remaining calls are still tried; an exception of another type would leave the loop
            // and fail the test.
            ADD_FAILURE() << "no state error";
        } catch (const StateError& e) {
            EXPECT_EQ(e.displayText(), "Bad state: NativeTransferService.initialize() not called");
        }
    }
}

TEST(NativeTransferService, InitializeTwiceIsRefused)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));
    // The StateError travels out of the coroutine through runTask. The refusal must leave the
    // first start intact, so config() still answers afterwards.
    EXPECT_THROW(runTask(service.initialize(testConfig())), StateError);
    EXPECT_EQ(service.config().deviceName, "Studio");
}

namespace {

// Preferences whose first read fails, as a store that cannot be read at start-up does.
class FirstReadFails final : public tavelo::PreferenceStore {
public:
    // Neither this nor remove() and keys() touches the failure flag, so only a read of a value can
    // use it up.
    bool contains(const QString& key) const override { return _values.contains(key); }
    void remove(const QString& key) override { _values.remove(key); }
    QStringList keys() const override { return _values.keys(); }

protected:
    std::optional<nlohmann::ordered_json> readRaw(const QString& key) const override
    {
        // exchange clears the flag before the throw, so exactly one read fails: the first call
        // sees true, stores false and throws, while the second sees false and goes on to the
        // lookup.
        if (std::exchange(_failNext, false))
            throw std::runtime_error("preferences unreadable");
        const auto it = _values.constFind(key);
        // A missing key gives nullopt rather than a null JSON value. Wrapping the value in an
        // optional gives both branches of the conditional a common type.
        return it == _values.cend() ? std::nullopt : std::optional(*it);
    }
    void writeRaw(const QString& key, const nlohmann::ordered_json& value) override { _values.insert(key, value); }

private:
    // Mutable because readRaw() is const and still has to clear it.
    mutable bool _failNext = true;
    QHash<QString, nlohmann::ordered_json> _values;
};

} // namespace

TEST(NativeTransferService, AFailedInitializeMayBeTriedAgain)
{
    NativeTransferService service(std::make_shared<FirstReadFails>(), std::make_shared<FakeSecureStore>());
    EXPECT_THROW(runTask(service.initialize(testConfig())), std::runtime_error);
    // Uses the same service object on purpose: had the failed attempt counted as initialized, this
    // call would throw StateError as a second initialize does.
    runTask(service.initialize(testConfig()));
    EXPECT_EQ(service.config().deviceName, "Studio");
}

TEST(NativeTransferService, LocalDeviceAfterInitialize)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));
    const DeviceInfo& d = service.localDevice();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(d.id).hasMatch()) << d.id.toStdString();
    EXPECT_EQ(d.name, "Studio");
    EXPECT_EQ(d.deviceType, DeviceType::desktop);
    EXPECT_EQ(d.os, DeviceOS::linux_);
    EXPECT_EQ(d.status, DeviceStatus::paired);
    // The local address is looked up in the background, so the device starts with this
    // placeholder; the test with seams for the interfaces shows it being replaced.
    EXPECT_EQ(d.ipAddress, "0.0.0.0");
    EXPECT_EQ(d.port, 53999); // the settings' port until the server has bound
    EXPECT_FALSE(d.usbTethered);
    EXPECT_TRUE(d.textMessages);
}

TEST(NativeTransferService, DeviceIdIsStoredReusedAndUniquePerInstallation)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService first(prefs, std::make_shared<FakeSecureStore>());
    runTask(first.initialize(testConfig()));
    const QString id = first.localDevice().id;
    EXPECT_EQ(prefs->getString("device_id"), id);

    // Shares the preferences but gets a new key store, so the id can only have come from the
    // preferences.
    NativeTransferService again(prefs, std::make_shared<FakeSecureStore>());
    runTask(again.initialize(testConfig()));
    EXPECT_EQ(again.localDevice().id, id);

    // Another installation on a machine with the same host name gets its own id.
    NativeTransferService other(std::make_shared<MemoryPreferenceStore>(), std::make_shared<FakeSecureStore>());
    runTask(other.initialize(testConfig()));
    EXPECT_NE(other.localDevice().id, id);
}

TEST(NativeTransferService, StoredIdIsUsedUnchangedWhateverItsForm)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString("device_id", "My-Old-ID");
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));
    EXPECT_EQ(service.localDevice().id, "My-Old-ID");
    EXPECT_EQ(prefs->getString("device_id"), "My-Old-ID");
    // The stored id also becomes the common name of the new certificate. That is what later lets a
    // start recover the id from the certificate when the settings have lost it.
    EXPECT_EQ(certificateCommonName(derFromPem(service.identity().certPem()).value()), "My-Old-ID");
}

namespace {

// Qt takes a plain function pointer as its message handler, with no room for context, so the
// target list has to be global. Null means that messages are dropped.
QStringList* capturedLog = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedLog)
        *capturedLog << text;
}

} // namespace

TEST(NativeTransferService, IdentityStartUpAndItsLogLines)
{
    struct Case {
        const char* name;
        bool hang;
        const char* outcome;
        bool timeoutLine;
    };
    for (const Case& c :
        {Case{"store answers", false, "created", false}, Case{"store hangs", true, "keyStoreUnreadable", true}}) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<FakeSecureStore>();
        // The read never completes, so start-up can only go on through the time limit set below.
        if (c.hang)
            store->faults.hang("read");
        NativeTransferService service(std::make_shared<MemoryPreferenceStore>(), store);
        // Has to come before initialize(), which does the reading; otherwise the hanging case
        // would wait for the service's own, longer limit.
        service.setSecureStoreTimeLimit(std::chrono::milliseconds(5));

        QStringList log;
        capturedLog = &log;
        // The list is set before the handler goes in, and the old handler is put back before the
        // pointer is cleared. The pointer must not outlive `log`, which is local to this pass of
        // the loop.
        auto previous = qInstallMessageHandler(captureMessage);
        runTask(service.initialize(testConfig()));
        qInstallMessageHandler(previous);
        capturedLog = nullptr;

        const QString fp = service.identity().certFingerprint();
        EXPECT_EQ(service.localDevice().fingerprint, fp);
        EXPECT_EQ(fp.size(), 64);
        // contains() on a string list compares whole entries, so the line must match exactly. With
        // a fingerprint that begins "ab12cd34", the first case expects "[Pairing] identity
        // created, certificate ab12cd34, 0 pinned peer(s)".
        EXPECT_TRUE(
            log.contains(QString("[Pairing] identity %1, certificate %2, 0 pinned peer(s)").arg(c.outcome, fp.left(8))))
            << log.join("\n").toStdString();
        EXPECT_EQ(log.contains("[Pairing] key store did not answer in 60s"), c.timeoutLine);
    }
}

namespace {

// A first start with the settings at `path` and the key store `secure`: the id and the fingerprint it made.
std::pair<QString, QString> startOnce(const QString& path, const std::shared_ptr<FakeSecureStore>& secure)
{
    // Callers open or alter the file as soon as this returns, so the settings must have reached
    // the disk by then. The service and its preference store are local and go away here.
    NativeTransferService first(std::make_shared<tavelo::SettingsPreferenceStore>(path), secure);
    runTask(first.initialize(testConfig()));
    return {first.localDevice().id, first.identity().certFingerprint()};
}

} // namespace

// Whatever damage the settings file takes, the device keeps its id and its identity: peers still know it.
TEST(NativeTransferService, ADamagedSettingsFileKeepsTheDeviceIdAndIdentity)
{
    struct Case {
        const char* name;
        // Maps the bytes of a good file to those of a damaged one. A plain function pointer is
        // enough because the lambdas capture nothing.
        QByteArray (*damage)(const QByteArray& good);
    };
    // The cases go from nothing left to everything left: no original byte survives the first, a
    // 100-byte file keeps its first 50 in the second, and the third only gains a bad line in
    // front.
    for (const Case& c : {Case{"random bytes", [](const QByteArray&) { return QByteArray(4096, '\x9c'); }},
             Case{"cut in the middle", [](const QByteArray& good) { return good.left(good.size() / 2); }},
             Case{"a bad line", [](const QByteArray& good) { return "not a setting\n" + good; }}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("tavelo-transfer.ini");
        auto secure = std::make_shared<FakeSecureStore>();
        const auto [id, fingerprint] = startOnce(path, secure);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The good bytes are read before the file is opened again, because opening with Truncate
        // empties it.
        const QByteArray damaged = c.damage(file.readAll());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();

        auto prefs = std::make_shared<tavelo::SettingsPreferenceStore>(path);
        // The key store is the same object as in the first start. With the settings replaced by
        // random bytes, it is what the identity can still be loaded from.
        NativeTransferService again(prefs, secure);
        runTask(again.initialize(testConfig()));
        EXPECT_EQ(again.localDevice().id, id);
        EXPECT_EQ(again.identity().certFingerprint(), fingerprint);
        EXPECT_EQ(again.identity().outcome(), IdentityOutcome::loaded);
        EXPECT_EQ(prefs->getString("device_id"), id);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(prefs->damagedCopy());
        QFile copy(*prefs->damagedCopy());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy must hold the damaged bytes unchanged, so it has to be taken before start-up
        // writes to the settings again.
        EXPECT_EQ(copy.readAll(), damaged);
    }
}

namespace {

// nullopt removes the key, while an empty string is stored as a value; the cases below test the
// two separately.
void setStoredId(const QString& path, const std::optional<QString>& id)
{
    tavelo::SettingsPreferenceStore prefs(path);
    if (id)
        prefs.setString("device_id", *id);
    else
        prefs.remove("device_id");
    // Puts the change on disk before the next start opens the same file through a store of its
    // own.
    prefs.sync();
}

} // namespace

// The certificate names the id every paired peer knows: whatever the settings come to hold, a loaded identity brings
// its own id back (one log line when they differed), and a start without the key store writes no id.
TEST(NativeTransferService, TheIdIsTheStoredCertificatesName)
{
    struct Case {
        const char* name;
        // Alters the settings file (given as its path) after the first start.
        void (*alter)(const QString& path);
        // A start in between without the key store.
        bool startWithoutKeyStore = false;
        // Whether the preference store should find the file damaged, log that once and keep a
        // copy. Only the case with a duplicate key expects it.
        bool damaged = false;
    };
    for (const Case& c : {
             Case{"id lost, a start without the key store", [](const QString& p) { setStoredId(p, std::nullopt); },
                 true},
             Case{"another valid id", [](const QString& p) { setStoredId(p, "0000111122223333"); }},
             Case{"an empty id", [](const QString& p) { setStoredId(p, ""); }},
             Case{"a malformed id", [](const QString& p) { setStoredId(p, "not an id/../x"); }},
             Case{"the id set twice",
                 [](const QString& p) {
                     QFile file(p);
                     // A fatal assertion inside the lambda leaves only the lambda, not the test,
                     // which would then go on with an unaltered file.
                     ASSERT_TRUE(file.open(QIODevice::Append));
                     // On disk the value reads "\"0000111122223333\"": the outer quotes belong to
                     // the settings file, the escaped inner ones to the JSON string stored in it.
                     // Appending leaves the first device_id line in place, so the key occurs
                     // twice.
                     file.write("device_id=\"\\\"0000111122223333\\\"\"\n");
                 },
                 false, true},
         }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("tavelo-transfer.ini");
        auto secure = std::make_shared<FakeSecureStore>();
        const auto [id, fingerprint] = startOnce(path, secure);
        c.alter(path);
        if (c.startWithoutKeyStore) {
            auto away = std::make_shared<FakeSecureStore>();
            // This start can read no key, so it runs on a temporary identity. Writing that
            // identity's id to the settings would leave an id that paired peers do not know.
            away->faults.fail("read", {}, tavelo::SecureStoreError("OtherError", "no key store"));
            // Declared inside the block so that this store is gone before the next one opens the
            // same file.
            auto prefs = std::make_shared<tavelo::SettingsPreferenceStore>(path);
            NativeTransferService without(prefs, away);
            runTask(without.initialize(testConfig()));
            EXPECT_EQ(without.identity().outcome(), IdentityOutcome::keyStoreUnreadable);
            EXPECT_FALSE(prefs->getString("device_id")) << "a temporary identity wrote its id";
        }

        QStringList log;
        capturedLog = &log;
        auto previous = qInstallMessageHandler(captureMessage);
        // Created after the handler is installed, so that anything the store logs while opening a
        // damaged file is captured too.
        auto prefs = std::make_shared<tavelo::SettingsPreferenceStore>(path);
        NativeTransferService again(prefs, secure);
        runTask(again.initialize(testConfig()));
        qInstallMessageHandler(previous);
        capturedLog = nullptr;

        EXPECT_EQ(again.identity().outcome(), IdentityOutcome::loaded);
        EXPECT_EQ(again.identity().certFingerprint(), fingerprint);
        EXPECT_EQ(again.localDevice().id, id);
        EXPECT_EQ(prefs->getString("device_id"), id);
        EXPECT_EQ(prefs->damagedCopy().has_value(), c.damaged);
        EXPECT_EQ(log.filter("is damaged").size(), c.damaged ? 1 : 0) << log.join("\n").toStdString();
        // filter() matches part of a line, unlike contains(). In the undamaged cases the stored id
        // is missing or differs from the certificate's, so exactly one line is due. With the key
        // set twice, the store may come up with either id or none, so zero or one line is right.
        const qsizetype idLines = log.filter("taken from the stored certificate").size();
        if (c.damaged)
            EXPECT_LE(idLines, 1) << log.join("\n").toStdString();
        else
            EXPECT_EQ(idLines, 1) << log.join("\n").toStdString();
    }
}

TEST(NativeTransferService, NameAndVisibilitySetters)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));

    service.updateDeviceName("Renamed");
    EXPECT_EQ(service.localDevice().name, "Renamed");
    // A rename changes the announced device only; config() keeps the name given at start-up.
    EXPECT_EQ(service.config().deviceName, "Studio");

    // Taken after the rename, so the comparison at the end covers just the two visibility calls,
    // neither of which may write a preference.
    const int writes = prefs->writeCount();
    service.setPairedOnly(false); // unchanged: nothing happens
    EXPECT_FALSE(service.config().pairedOnly);
    service.setPairedOnly(true);
    EXPECT_TRUE(service.config().pairedOnly);
    // Changing the visibility must leave the other settings as they were.
    EXPECT_EQ(service.config().downloadDir, "/tmp");
    EXPECT_EQ(prefs->writeCount(), writes);
}

namespace {

// Leaves the address, port and fingerprint at their defaults; the fingerprint of a pairing is
// handed to persist() separately.
DeviceInfo peerInfo(const QString& id)
{
    DeviceInfo d;
    d.id = id;
    d.name = "Phone " + id;
    d.deviceType = DeviceType::phone;
    d.os = DeviceOS::android;
    return d;
}

// Reads the certificates the server's TLS context accepts as authorities, which shows what is
// really trusted rather than what is recorded as pinned.
QStringList trustedFingerprints(NativeTransferService& service)
{
    QStringList out;
    for (const QSslCertificate& c : service.identity().serverContext().caCertificates())
        out << IdentityService::fingerprintOf(c);
    return out;
}

} // namespace

TEST(NativeTransferService, PairingsPersistSignedAndOnlyPairedPinsAreTrusted)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    auto store = std::make_shared<FakeSecureStore>();
    const QString peerCert = tavelo::lan::generateSelfSignedIdentity("peer1", 1'750'000'000).value().certPem;
    const QString strayCert = tavelo::lan::generateSelfSignedIdentity("stray", 1'750'000'000).value().certPem;
    {
        NativeTransferService service(prefs, store);
        runTask(service.initialize(testConfig()));
        // Records the pairing and pins the peer's certificate in one step, and the running server
        // context picks it up without a restart.
        internalsOf(service).pairingRecorder().persist("peer1", peerInfo("peer1"), "00112233aabbccdd", peerCert);
        internalsOf(service).pairingRecorder().persist(
            service.localDevice().id, peerInfo("self"), "x", std::nullopt); // never itself
        service.identity().pinPeerCert("stray", strayCert); // a pin without a pairing
        // One entry out of three attempts: the device's own id was refused, and the stray
        // certificate is pinned but belongs to no paired device.
        EXPECT_EQ(trustedFingerprints(service), QStringList{*IdentityService::fingerprintOfPem(peerCert)});
    }
    NativeTransferService again(prefs, store);
    runTask(again.initialize(testConfig()));
    const QList<PairedDevice> paired = runTask(again.getPairedDevices());
    ASSERT_EQ(paired.size(), 1);
    EXPECT_EQ(paired[0].id, "peer1");
    // The fingerprint comes back exactly as given to persist(); it is not derived from the
    // certificate.
    EXPECT_EQ(paired[0].fingerprint, "00112233aabbccdd");
    EXPECT_TRUE(again.isPaired("peer1"));
    EXPECT_EQ(trustedFingerprints(again).size(), 1);

    // Removal has to undo all three traces of a pairing: the record, the certificate stored under
    // the peer's id and the trust in the server context.
    runTask(again.removePairedDevice("peer1"));
    EXPECT_FALSE(again.isPaired("peer1"));
    EXPECT_FALSE(prefs->contains("paired_cert_peer1"));
    EXPECT_TRUE(trustedFingerprints(again).isEmpty());
}

TEST(NativeTransferService, StoreTimeOutUsesASessionKeyAndLeavesPairingsAlone)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    auto store = std::make_shared<FakeSecureStore>();
    const QString peerCert = tavelo::lan::generateSelfSignedIdentity("peer", 1'750'000'000).value().certPem;
    {
        NativeTransferService service(prefs, store);
        runTask(service.initialize(testConfig()));
        internalsOf(service).pairingRecorder().persist("peer1", peerInfo("peer1"), "fp", peerCert);
    }
    // Kept to compare at the end: a session without the stored key must leave the saved list
    // exactly as it was.
    const auto storedList = prefs->getString("paired_devices");
    // Set only after the first service has finished, so the stores already hold a real identity
    // and pairing that this start cannot reach.
    store->faults.hang("read");
    // The key store logs its calls, so the difference after start-up counts the new ones. With 6
    // entries here, 7 are expected later: once the identity read has timed out, asking for the
    // integrity key as well would double the wait.
    const int reads = int(store->log.size());
    NativeTransferService slow(prefs, store);
    slow.setSecureStoreTimeLimit(std::chrono::milliseconds(5));
    runTask(slow.initialize(testConfig()));
    EXPECT_TRUE(internalsOf(slow).integrityKey().memoryOnly);
    EXPECT_EQ(store->log.size() - reads, 1); // one wait only: the key is not asked for
    // peer1 is still in the saved list, but a start on a session key does not take it as paired.
    EXPECT_FALSE(slow.isPaired("peer1"));
    internalsOf(slow).pairingRecorder().persist("peer2", peerInfo("peer2"), "fp", peerCert);
    EXPECT_TRUE(slow.isPaired("peer2")); // for this session
    EXPECT_FALSE(internalsOf(slow).pairingRecorder().persist(
        "peer3", peerInfo("peer3"), "fp", std::nullopt)); // never without a pin
    EXPECT_FALSE(slow.isPaired("peer3"));
    EXPECT_EQ(prefs->getString("paired_devices"), storedList);
}

TEST(NativeTransferService, NonceCacheIsLoadedAtStartUp)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The stored form maps a nonce to its time in milliseconds. If now were 1000000, "abc" would
    // get 1000000 and "old" 600000, that is 400 seconds earlier, which is too old to be kept at
    // load.
    prefs->setString("tavelo_nonce_cache_v1", QString(R"({"abc":%1,"old":%2})").arg(now).arg(now - 400'000));
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>());
    runTask(service.initialize(testConfig()));
    EXPECT_TRUE(service.nonceCache().contains("abc"));
    EXPECT_FALSE(service.nonceCache().contains("old"));
}

TEST(NativeTransferService, ServerStartsInTheBackgroundAndOutgoingConnectionsNeedADevice)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>());
    TransferConfig config = testConfig();
    config.port = 0; // any free port
    runTask(service.initialize(config));
    // The server binds once the local address lookup has finished, in the background.
    if (!internalsOf(service).transferServer().port()) {
        // The spy is used only while there is no port yet; if the server had already bound, the
        // signal would be past and the wait would run its full ten seconds.
        QSignalSpy bound(&internalsOf(service).transferServer(), &TransferServer::bound);
        bound.wait(10'000);
    }
    ASSERT_TRUE(internalsOf(service).transferServer().port().has_value());
    // The settings asked for port 0, so the device must now report the port the system really
    // assigned.
    EXPECT_EQ(service.localDevice().port, *internalsOf(service).transferServer().port());
    try {
        // No device with this id has been found, so the call must fail with the lookup's own
        // message and not with a socket error.
        runTask(internalsOf(service).connector().connectToDevice("nobody", std::chrono::seconds(5)));
        ADD_FAILURE();
    } catch (const TransferException& e) {
        EXPECT_EQ(e.displayText(), "Exception: Device not found");
    }
}

namespace {

// Makes "p1" count as paired without a recorded pairing or a certificate, so the address tables
// can be tested on their own.
class FixedPaired final : public PairedDeviceDirectory {
public:
    QStringList pairedIds() const override { return {"p1"}; }
    std::optional<QString> pinnedFingerprint(const QString&) const override { return std::nullopt; }
};

} // namespace

TEST(NativeTransferService, StartUpLoadsPeerAddressesAndFindsTheLocalAddress)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    // The two tables run in opposite directions: this one maps a device id to its address, the
    // manual one below maps an address to a device id.
    prefs->setString("remembered_peer_addresses", R"({"p1":"10.0.0.1","stranger":"10.0.0.2"})");
    prefs->setString("manual_peer_addresses", R"({"10.0.0.8":"p1","10.0.0.9":"stranger"})");
    prefs->setStringList("auto_accept_devices", {"p1", "stranger"});
    NativeTransferService::Seams seams;
    seams.nativeInterfaces = [] {
        return QList<LanInterface>{{"docker0", "172.17.0.1", "255.255.0.0", {}}, {"eth0", "10.1.2.3", "", {}}};
    };
    seams.paired = std::make_shared<FixedPaired>();
    // Port 0 lets the system pick a free one, so the test does not clash with another program
    // using the discovery port.
    seams.discovery.port = 0;
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>(), tavelo::SystemClock::instance(), seams);
    runTask(service.initialize(testConfig()));
    // The address lookup ends in the background, so its result reaches localDevice() only after
    // pending events have run.
    tavelo::test::drainEvents();

    EXPECT_EQ(service.localDevice().ipAddress, "10.1.2.3");
    EXPECT_TRUE(service.acceptsWithoutAsking("p1"));
    // Being on the saved list is not enough: an id that is not paired must still be asked about.
    EXPECT_FALSE(service.acceptsWithoutAsking("stranger"));
    EXPECT_EQ(service.manualAddressOf("stranger"), "10.0.0.9");
    // Also triggers the save checked below. The manual entry for "stranger" lasted until now,
    // since manual addresses are kept for unpaired ids as well.
    runTask(service.forgetManualAddress("10.0.0.9"));
    EXPECT_FALSE(service.manualAddressOf("stranger"));
    // Saving writes both tables; the remembered address of an id that is not paired was dropped at load.
    EXPECT_EQ(prefs->getString("manual_peer_addresses"), R"({"10.0.0.8":"p1"})");
    EXPECT_EQ(prefs->getString("remembered_peer_addresses"), R"({"p1":"10.0.0.1"})");

    EXPECT_FALSE(service.isDiscovering());
    runTask(service.startDiscovery());
    EXPECT_TRUE(service.isDiscovering());
    service.stopScan();
}

TEST(NativeTransferService, RenamingAnnouncesOnceAndAnUnchangedVisibilityNothing)
{
    QUdpSocket peer; // stands in for a paired device found by hand at 127.0.0.1
    // Bound before the seams are filled in, because discovery is given the port the system picked
    // here.
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString("manual_peer_addresses", R"({"127.0.0.1":"p1"})");
    NativeTransferService::Seams seams;
    seams.nativeInterfaces = [] { return QList<LanInterface>{{"lo", "127.0.0.2", "255.0.0.0", {}}}; };
    seams.paired = std::make_shared<FixedPaired>();
    seams.discovery.port = 0;
    seams.discovery.peerPort = peer.localPort();
    NativeTransferService service(prefs, std::make_shared<FakeSecureStore>(), tavelo::SystemClock::instance(), seams);
    TransferConfig config = testConfig();
    config.pairedOnly = true; // only the paired device's address is a target: nothing is broadcast
    runTask(service.initialize(config));
    runTask(service.startDiscovery());
    // Ends the scan so that its further announcements do not mix with the ones counted below.
    // Discovery must stay on, as the rename is still expected to be announced.
    service.stopScan();

    // Sends over loopback are queued at the receiver before writeDatagram returns.
    auto received = [&peer] {
        // Empties the socket on each call, so a result holds only the names announced since the
        // previous call. Two announcements of one rename would give two entries and fail the
        // comparison.
        QStringList names;
        while (peer.hasPendingDatagrams())
            names.append(QString::fromStdString(
                Json::parse(peer.receiveDatagram().data().toStdString())["device"]["name"].get<std::string>()));
        return names;
    };
    EXPECT_EQ(received(), QStringList{"Studio"}); // the scan burst's first announcement

    service.updateDeviceName("Renamed");
    EXPECT_EQ(received(), QStringList{"Renamed"});
    // pairedOnly was already true in the start-up config, so this changes nothing and must send
    // nothing.
    service.setPairedOnly(true);
    EXPECT_TRUE(received().isEmpty());
}
