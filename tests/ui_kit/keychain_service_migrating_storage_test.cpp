/*
 * Checks a secure store that moves items from a legacy service name to its own on first read. A
 * read looks in its own service first; if nothing is there and the key is not settled, it goes to
 * the legacy service, copies the value over and leaves a marker item. The marker stops later reads
 * from asking the legacy service again. Key material follows stricter rules than other keys: its
 * legacy copy is deleted after a proven move, and a refused prompt does not settle it. The tests
 * drive this through a fake keychain holding items per service, a log of calls and faults to
 * inject.
 */
#include "fake_secure_store.h"
#include "qt_printers.h"
#include "run_task.h"
#include "services/keychain_service_migrating_storage.h"

#include <gtest/gtest.h>

using namespace tavelo;
using kit::KeychainServiceMigratingStorage;
using test::FakeKeychain;
using test::runTask;

namespace {

const QString kOwn = KeychainServiceMigratingStorage::kOwnService;
const QString kLegacy = KeychainServiceMigratingStorage::kLegacyService;
// The store treats this name as key material and the next one as an ordinary secret; many cases
// run both to show the difference.
const QString kProtected = QStringLiteral("tavelo_tls_private_key_pem");
const QString kPlain = QStringLiteral("some_setting_secret");

// Markers are ordinary items in the own service, named by a prefix plus the key, with the value
// "1".
QString marker(const QString& key)
{
    return KeychainServiceMigratingStorage::kSettledPrefix + key;
}

class MigratingStorage : public ::testing::Test {
protected:
    // Declared before the store, which is built from it; members are initialised in this order.
    // Sharing the pointer lets a test look into the same keychain the store uses.
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    KeychainServiceMigratingStorage store{keychain};

    bool legacyConsulted() const
    {
        for (const QString& line : keychain->log)
            if (line.contains(" " + kLegacy + " "))
                return true;
        return false;
    }
};

} // namespace

TEST_F(MigratingStorage, FirstReadMovesLegacyItemAndSettlesIt)
{
    for (const QString& key : {kProtected, kPlain}) {
        keychain->items[kLegacy][key] = "secret";
        EXPECT_EQ(runTask(store.read(key)), "secret");
        EXPECT_EQ(keychain->items[kOwn].value(key), "secret");
        EXPECT_EQ(keychain->items[kOwn].value(marker(key)), "1");
        // Only key material loses its legacy copy.
        EXPECT_EQ(keychain->items[kLegacy].contains(key), key != kProtected) << key.toStdString();

        keychain->log.clear();
        EXPECT_EQ(runTask(store.read(key)), "secret");
        // A hit in the own service ends the read: one logged call, with no look at the legacy
        // service.
        EXPECT_EQ(keychain->log, QStringList{"read " + kOwn + " " + key});
    }
}

TEST_F(MigratingStorage, KeyFoundNowhereIsSettledAndLegacyNotAskedAgain)
{
    // An absent key is settled too, otherwise each later read would ask the legacy service again.
    EXPECT_EQ(runTask(store.read(kPlain)), std::nullopt);
    EXPECT_EQ(keychain->items[kOwn].value(marker(kPlain)), "1");
    keychain->log.clear();
    EXPECT_EQ(runTask(store.read(kPlain)), std::nullopt);
    EXPECT_FALSE(legacyConsulted());
}

TEST_F(MigratingStorage, RefusedPromptSettlesOnlyUnprotectedKeys)
{
    const SecureStoreError refusal(kSecureStoreUserRefusedCode, "user cancelled");
    keychain->items[kLegacy][kPlain] = "a";
    keychain->items[kLegacy][kProtected] = "b";
    keychain->faults.fail("read", kPlain, refusal, -1, kLegacy);
    // This fault strikes once, so the second read of the protected key gets through.
    keychain->faults.fail("read", kProtected, refusal, 1, kLegacy);

    // The refusal counts as an answer for an ordinary key: it reads as missing although the legacy
    // item exists. For key material the caller gets the error, so a key that does exist is not
    // taken for a missing one.
    EXPECT_EQ(runTask(store.read(kPlain)), std::nullopt);
    EXPECT_TRUE(keychain->items[kOwn].contains(marker(kPlain)));

    EXPECT_THROW(runTask(store.read(kProtected)), SecureStoreError);
    EXPECT_FALSE(keychain->items[kOwn].contains(marker(kProtected)));
    EXPECT_EQ(runTask(store.read(kProtected)), "b"); // asked again, and this time allowed
}

TEST_F(MigratingStorage, CopyThatDoesNotReadBackKeepsLegacyAndRetries)
{
    keychain->items[kLegacy][kProtected] = "key";
    // Makes the stored copy differ from what was written. The caller still gets the right value,
    // but without a matching copy the legacy item stays and no marker is set.
    keychain->garbleWrites = true;
    EXPECT_EQ(runTask(store.read(kProtected)), "key");
    EXPECT_EQ(keychain->items[kLegacy].value(kProtected), "key");
    EXPECT_FALSE(keychain->items[kOwn].contains(marker(kProtected)));

    keychain->garbleWrites = false;
    // A read that finds an item in the own service returns it, so the bad copy has to go before
    // the move can be tried again.
    keychain->items[kOwn].remove(kProtected);
    EXPECT_EQ(runTask(store.read(kProtected)), "key");
    EXPECT_FALSE(keychain->items[kLegacy].contains(kProtected));
}

TEST_F(MigratingStorage, FailedCopyStillGivesTheLegacyValue)
{
    keychain->items[kLegacy][kProtected] = "key";
    // One failed write must not cost the caller the value already read from the legacy service.
    keychain->faults.fail("write", kProtected, SecureStoreError("OtherError", "disk full"), 1);
    EXPECT_EQ(runTask(store.read(kProtected)), "key");
    EXPECT_TRUE(keychain->items[kLegacy].contains(kProtected));
    EXPECT_EQ(runTask(store.read(kProtected)), "key"); // moved on the next read
    EXPECT_FALSE(keychain->items[kLegacy].contains(kProtected));
}

TEST_F(MigratingStorage, WriteSettlesSoAnOlderLegacyCopyIsNeverMoved)
{
    keychain->items[kLegacy][kPlain] = "old";
    // Writing sets the marker as well. Without it the last read would bring back "old" in place of
    // a missing item.
    runTask(store.write(kPlain, "new"));
    keychain->items[kOwn].remove(kPlain); // even if the own item goes missing later
    EXPECT_EQ(runTask(store.read(kPlain)), std::nullopt);
}

TEST_F(MigratingStorage, LookupFailuresReachTheCallerButMarkerFailuresDoNot)
{
    keychain->items[kLegacy][kPlain] = "v";
    keychain->faults.fail("contains", kPlain, SecureStoreError("OtherError", "bus gone"), 1);
    // A failed look-up is not the same as an absent key, so it is thrown rather than returned as
    // nullopt.
    EXPECT_THROW(runTask(store.read(kPlain)), SecureStoreError);

    // The marker look-up fails: counts as not settled, so the legacy value is still found.
    keychain->faults.fail("contains", marker(kPlain), SecureStoreError("OtherError", "bus gone"));
    EXPECT_EQ(runTask(store.read(kPlain)), "v");
}

TEST_F(MigratingStorage, DeleteAndDeleteAll)
{
    keychain->items[kLegacy][kProtected] = "k";
    keychain->items[kLegacy][kPlain] = "p";
    runTask(store.write(kProtected, "k2"));
    runTask(store.deleteKey(kProtected));
    EXPECT_FALSE(keychain->items[kOwn].contains(kProtected));
    EXPECT_FALSE(keychain->items[kLegacy].contains(kProtected));
    // The marker outlives the deleted item, so a later read does not turn to the legacy service.
    EXPECT_TRUE(keychain->items[kOwn].contains(marker(kProtected)));

    // Put back because the steps above removed it; deleteAll needs a protected legacy item to act
    // on.
    keychain->items[kLegacy][kProtected] = "k";
    runTask(store.write(kPlain, "p2"));
    runTask(store.deleteAll());
    EXPECT_TRUE(keychain->items[kOwn].isEmpty()); // markers included
    EXPECT_FALSE(keychain->items[kLegacy].contains(kProtected));
    // The ordinary legacy item is left alone, as it is when moved.
    EXPECT_EQ(keychain->items[kLegacy].value(kPlain), "p");
}

TEST_F(MigratingStorage, OwnServiceFailuresReachTheCaller)
{
    keychain->faults.fail("read", kPlain, SecureStoreError("OtherError", "locked"));
    // A locked store must not look like one without the key, so the error is passed on.
    EXPECT_THROW(runTask(store.read(kPlain)), SecureStoreError);
    keychain->faults.fail("write", kPlain, SecureStoreError("OtherError", "locked"));
    EXPECT_THROW(runTask(store.write(kPlain, "x")), SecureStoreError);
}

TEST(MigratingStorageInactive, SameServiceNameIsAPlainStore)
{
    auto keychain = std::make_shared<FakeKeychain>();
    // Equal service names switch the migration off. Reading the absent key first and then writing
    // gives both paths a chance to leave a marker, and the key list shows that neither did.
    KeychainServiceMigratingStorage store(keychain, "Same", "Same");
    EXPECT_EQ(runTask(store.read(kPlain)), std::nullopt);
    runTask(store.write(kPlain, "x"));
    EXPECT_EQ(keychain->items["Same"].keys(), QStringList{kPlain});
}
