/*
 * Checks how the list of paired devices is protected against changes made outside the app. An
 * integrity key is kept in the secure store and signs the JSON text of the list; the signed
 * envelope goes into the preference store, and a marker in the secure store records that a signed
 * list has been written. Loading verifies the envelope with the key and then keeps, migrates or
 * discards what it finds. The tests load a second store over the same two fakes to imitate a
 * restart.
 */
#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/records/errors.h"
#include "services/security/certificate_utils.h"
#include "services/security/identity_service.h"
#include "services/security/integrity_key.h"
#include "services/security/paired_devices_store.h"
#include "services/security/signed_record_envelope.h"

#include <gtest/gtest.h>

using namespace tavelo;
using namespace tavelo::lan;
using namespace std::chrono_literals;
using test::FakeSecureStore;
using test::MemoryPreferenceStore;
using test::runTask;

namespace {

const QString kList = PairedDevicesStore::kPreferenceKey;

// Equal ids give equal devices, so the tests can compare whole lists by value. The time carries
// 123 ms so that a loss of milliseconds in the JSON form would show.
PairedDevice pairedDevice(const QString& id)
{
    return {id, "Device " + id, DeviceType::phone, DeviceOS::android, "00112233aabbccdd",
        QDateTime(QDate(2026, 1, 31), QTime(14, 5, 9, 123))};
}

// Builds the unsigned form, a bare JSON array. The same text is what a signed envelope holds as
// its records, so it serves both as input for a migration and as the expected result of verify.
QString plainList(const QList<PairedDevice>& devices)
{
    Json list = Json::array();
    for (const PairedDevice& d : devices)
        list.push_back(d.toJson());
    return QString::fromStdString(list.dump());
}

// Each test gets new fakes, but every store loaded within one test shares them. What one store
// saves or removes is therefore what the next one finds.
class PairedStore : public ::testing::Test {
protected:
    std::shared_ptr<FakeSecureStore> secure = std::make_shared<FakeSecureStore>();
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    // Declared after secure and prefs because it is built from them, and members are initialised
    // in order of declaration.
    IdentityService identity{secure, prefs, "self"};
    // The false means the key is not memory-only, which lets the store read and write the list.
    // The bytes are fixed, so a second load can verify what the first one signed.
    IntegrityKey key{QByteArray(32, 'k'), false};

    // Runs load() to its end before handing the store over, so callers see the final device list
    // and any rewrite of the preferences.
    std::unique_ptr<PairedDevicesStore> loadStore(IntegrityKey k)
    {
        auto store = std::make_unique<PairedDevicesStore>(prefs, secure, identity, k, 60s);
        runTask(store->load());
        return store;
    }
    std::unique_ptr<PairedDevicesStore> loadStore() { return loadStore(key); }

    // The tests only ask whether the entry still exists, so the body need not be a certificate
    // that parses.
    void pin(const QString& id)
    {
        prefs->setString("paired_cert_" + id, "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----");
    }
};

} // namespace

// One store passes through several states in turn: empty, holding a key, holding an undecodable
// value, then failing. Each step builds on what the step before left, so the order matters.
TEST(IntegrityKeyTest, LoadOrCreateOutcomes)
{
    auto store = std::make_shared<FakeSecureStore>();
    IntegrityKey first = runTask(IntegrityKey::loadOrCreate(store, 60s));
    EXPECT_FALSE(first.memoryOnly);
    EXPECT_EQ(first.bytes.size(), 32);
    // The key is stored as base64, and a second load has to give the same bytes; otherwise lists
    // signed earlier would no longer verify.
    EXPECT_EQ(store->values[IntegrityKey::kSecureStoreKey], first.bytes.toBase64());
    EXPECT_EQ(runTask(IntegrityKey::loadOrCreate(store, 60s)).bytes, first.bytes);

    store->values[IntegrityKey::kSecureStoreKey] = QByteArray(100, 'x').toBase64(); // any length is used as is
    EXPECT_EQ(runTask(IntegrityKey::loadOrCreate(store, 60s)).bytes, QByteArray(100, 'x'));

    // A percent sign is not a base64 character, so no key can be read from this value. A new key
    // replaces it in the store, and since that write succeeds the key is not memory-only.
    store->values[IntegrityKey::kSecureStoreKey] = "%%% not base64";
    IntegrityKey replaced = runTask(IntegrityKey::loadOrCreate(store, 60s));
    EXPECT_FALSE(replaced.memoryOnly);
    EXPECT_EQ(store->values[IntegrityKey::kSecureStoreKey], replaced.bytes.toBase64());

    // Taken before the faults are set and compared after both of them. A read that fails says
    // nothing about the stored key, which may still be good, so it must not be overwritten.
    const auto before = store->values;
    store->faults.fail("read", "", SecureStoreError("AccessDenied", "locked"));
    EXPECT_TRUE(runTask(IntegrityKey::loadOrCreate(store, 60s)).memoryOnly);
    store->faults.clear();
    // The read never finishes, so the 5 ms limit has to end the wait. With the 60 s used elsewhere
    // the test would stall here.
    store->faults.hang("read");
    EXPECT_TRUE(runTask(IntegrityKey::loadOrCreate(store, 5ms)).memoryOnly);
    EXPECT_EQ(store->values, before); // never written

    // Here the read works and finds nothing, but the new key cannot be written. It would be gone
    // at the next start, hence memory-only.
    auto empty = std::make_shared<FakeSecureStore>();
    empty->faults.fail("write", "", SecureStoreError("AccessDenied", "locked"));
    EXPECT_TRUE(runTask(IntegrityKey::loadOrCreate(empty, 60s)).memoryOnly);
    EXPECT_TRUE(IntegrityKey::session().memoryOnly);
}

// Three outcomes are kept apart: the records text when the signature fits, nullopt when it does
// not, and EnvelopeFormatError when the text is no envelope at all.
TEST(SignedRecordEnvelopeTest, VerifyAndItsFormatErrors)
{
    const QByteArray key(32, 'k');
    const QString records = R"([{"id":"a"}])";
    const QString stored = QString::fromStdString(SignedRecordEnvelope::sign(key, records).toJson().dump());
    EXPECT_EQ(SignedRecordEnvelope::verify(key, stored), records);
    EXPECT_EQ(SignedRecordEnvelope::verify(QByteArray(32, 'j'), stored), std::nullopt);

    // The records change while the old signature stays, which must read as a wrong signature and
    // not as a format error.
    Json tampered = Json::parse(stored.toStdString());
    tampered["records"] = R"([{"id":"b"}])";
    EXPECT_EQ(SignedRecordEnvelope::verify(key, QString::fromStdString(tampered.dump())), std::nullopt);
    Json upper = Json::parse(stored.toStdString());
    // The signature is compared as text, so the same hex digits in upper case do not match.
    upper["sig"] = QString::fromStdString(upper["sig"].get<std::string>()).toUpper().toStdString();
    EXPECT_EQ(SignedRecordEnvelope::verify(key, QString::fromStdString(upper.dump())), std::nullopt);

    // "[1]" is valid JSON but not an object, and gets the same error as text that does not parse.
    // The last two rows are objects of the wrong shape: records as an array instead of a string,
    // and no sig.
    const struct {
        QString text;
        const char* error;
    } bad[] = {{"not json", "not json"}, {"[1]", "not json"},
        {R"({"records":[{"id":"a"}],"sig":"00"})", "not signed envelope"},
        {R"({"records":"[]"})", "not signed envelope"}};
    for (const auto& b : bad) {
        try {
            (void)SignedRecordEnvelope::verify(key, b.text);
            // Reached only if verify returns. Without it, a row that was wrongly accepted would
            // pass unnoticed.
            ADD_FAILURE() << b.text.toStdString();
        } catch (const EnvelopeFormatError& e) {
            EXPECT_STREQ(e.what(), b.error);
        }
    }
}

TEST(PairedDeviceTest, JsonForm)
{
    const PairedDevice d = pairedDevice("a");
    // Compares the exact text, so the order of the keys counts as well as their values. The
    // signature covers this text, not the parsed data.
    EXPECT_EQ(d.toJson().dump(),
        R"({"id":"a","name":"Device a","deviceType":"phone","os":"android","fingerprint":"00112233aabbccdd",)"
        R"("lastSeen":"2026-01-31T14:05:09.123"})");
    EXPECT_EQ(PairedDevice::fromJson(d.toJson()), d);

    Json other = d.toJson();
    // An unknown system name is read as DeviceOS::unknown instead of failing the device. Digits
    // beyond milliseconds are dropped: .123456 gives 123.
    other["os"] = "beos";
    other["lastSeen"] = "2026-01-31T14:05:09.123456";
    const PairedDevice read = PairedDevice::fromJson(other);
    EXPECT_EQ(read.os, DeviceOS::unknown);
    EXPECT_EQ(read.lastSeen.time().msec(), 123);
    // These four fields have no fallback: a number in place of the string throws. One field is
    // broken at a time, on a new copy, so each is tested alone.
    for (const char* key : {"id", "name", "fingerprint", "lastSeen"}) {
        Json broken = d.toJson();
        broken[key] = 5;
        EXPECT_THROW(PairedDevice::fromJson(broken), DecodeError) << key;
    }
}

TEST_F(PairedStore, UnsignedListIsAcceptedOnceAsAMigration)
{
    // No marker is in the secure store yet, which is the one state in which a list without a
    // signature is taken.
    prefs->setString(kList, plainList({pairedDevice("a"), pairedDevice("b")}));
    pin("a");
    auto store = loadStore();
    EXPECT_EQ(store->devices(), (QList<PairedDevice>{pairedDevice("a"), pairedDevice("b")}));
    // Loading has already replaced the plain text with an envelope, without a call to save(). Its
    // records are the same list, now signed with the fixture's key.
    EXPECT_EQ(SignedRecordEnvelope::verify(key.bytes, *prefs->getString(kList)), plainList(store->devices()));
    // The marker lives apart from the list, so putting a plain list back into the preferences does
    // not reopen the migration.
    EXPECT_TRUE(secure->values.contains(PairedDevicesStore::kSignedMarkerKey));

    // A signed list has been written: a plain list now is someone else's doing.
    prefs->setString(kList, plainList({pairedDevice("evil")}));
    pin("evil");
    auto again = loadStore();
    EXPECT_TRUE(again->devices().isEmpty());
    EXPECT_FALSE(prefs->contains(kList));
    EXPECT_FALSE(prefs->contains("paired_cert_evil"));
    // The pin of "a" goes too, although the rejected list did not name that device.
    EXPECT_FALSE(prefs->contains("paired_cert_a"));
}

TEST_F(PairedStore, WrongSignatureForgetsEveryPairingAndItsPins)
{
    auto store = loadStore();
    store->put(pairedDevice("a"));
    // Writes a properly signed envelope, which the lines below then alter.
    runTask(store->save());
    pin("a");
    Json envelope = Json::parse(prefs->getString(kList)->toStdString());
    std::string sig = envelope["sig"];
    // Swaps the first hex digit for another valid one, so the envelope keeps its form and only the
    // signature is wrong: '0' becomes '1', and any other digit becomes '0'.
    sig[0] = sig[0] == '0' ? '1' : '0';
    envelope["sig"] = sig;
    prefs->setString(kList, QString::fromStdString(envelope.dump()));

    auto again = loadStore();
    EXPECT_TRUE(again->devices().isEmpty());
    EXPECT_FALSE(prefs->contains(kList));
    EXPECT_FALSE(prefs->contains("paired_cert_a"));
}

// A session key does not outlast the run, so a list signed with it could not be verified later.
// The store therefore works in memory and leaves the stored data alone.
TEST_F(PairedStore, MemoryOnlyKeyNeitherReadsNorWrites)
{
    prefs->setString(kList, plainList({pairedDevice("a")}));
    auto store = loadStore(IntegrityKey::session());
    EXPECT_TRUE(store->devices().isEmpty());
    store->put(pairedDevice("b"));
    runTask(store->save());
    // The old plain list survives both the load and the save, and no marker is set, so a later run
    // with a lasting key can still migrate it.
    EXPECT_EQ(prefs->getString(kList), plainList({pairedDevice("a")}));
    EXPECT_TRUE(secure->values.isEmpty());
}

TEST_F(PairedStore, BadElementStopsTheLoadThere)
{
    Json list = Json::parse(plainList({pairedDevice("a"), pairedDevice("b"), pairedDevice("c")}).toStdString());
    // A number where a date string belongs makes "b" undecodable. "a" before it is kept; "c" after
    // it is well formed but is not read.
    list[1]["lastSeen"] = 17;
    const QString stored = QString::fromStdString(list.dump());
    prefs->setString(kList, stored);
    auto store = loadStore();
    EXPECT_EQ(store->devices(), QList<PairedDevice>{pairedDevice("a")});
    // The stored text must stay as it was, without the usual migration. Writing back the shortened
    // list would lose "b" and "c" for good.
    EXPECT_EQ(prefs->getString(kList), stored);
}

// The id decides whether put() replaces or appends. A replaced device keeps its position, and
// remove() tells whether there was anything to remove.
TEST_F(PairedStore, PutReplacesInPlace)
{
    auto store = loadStore();
    store->put(pairedDevice("a"));
    store->put(pairedDevice("b"));
    PairedDevice renamed = pairedDevice("a");
    renamed.name = "Renamed";
    store->put(renamed);
    EXPECT_EQ(store->devices(), (QList<PairedDevice>{renamed, pairedDevice("b")}));
    EXPECT_TRUE(store->remove("a"));
    EXPECT_FALSE(store->remove("a"));
    EXPECT_EQ(store->devices(), QList<PairedDevice>{pairedDevice("b")});
}
