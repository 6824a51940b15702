#include "fake_secure_store.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "shell/keyring_wait_watch.h"
#include "shell/lan_startup.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tavelo;
using tavelo::test::MemoryPreferenceStore;

namespace {
const HostEnvironment kEnv{.hostName = "workstation",
    .downloadsDir = "/home/u/Downloads",
    .documentsDir = "/home/u/Documents",
    .appDataDir = "/home/u/.local/share/t"};
}

TEST(LanStartup, DefaultsWhenNothingIsStored)
{
    MemoryPreferenceStore prefs;
    const lan::TransferConfig c = shell::transferConfigFromPreferences(prefs, kEnv);
    EXPECT_EQ(c.deviceName, "workstation");
    EXPECT_EQ(c.port, 53317);
    EXPECT_EQ(c.downloadDir, "/home/u/Downloads");
    EXPECT_FALSE(c.autoAcceptPaired);
    EXPECT_FALSE(c.enableClipboardSync);
    EXPECT_FALSE(c.pairedOnly);
    EXPECT_TRUE(c.enableResume);

    HostEnvironment noDownloads = kEnv;
    noDownloads.downloadsDir.clear();
    EXPECT_EQ(shell::transferConfigFromPreferences(prefs, noDownloads).downloadDir, "/home/u/Documents");
}

TEST(LanStartup, StoredSettingsWinAndMistypedOnesFallBack)
{
    MemoryPreferenceStore prefs;
    prefs.setString("deviceName", "Laptop");
    prefs.setInt("listenPort", 40000);
    prefs.setString("downloadDir", "/data/in");
    prefs.setBool("autoAcceptPaired", true);
    prefs.setBool("enableClipboardSync", true);
    prefs.setBool("visiblePairedOnly", true);
    lan::TransferConfig c = shell::transferConfigFromPreferences(prefs, kEnv);
    EXPECT_EQ(c.deviceName, "Laptop");
    EXPECT_EQ(c.port, 40000);
    EXPECT_EQ(c.downloadDir, "/data/in");
    EXPECT_TRUE(c.autoAcceptPaired);
    EXPECT_TRUE(c.enableClipboardSync);
    EXPECT_TRUE(c.pairedOnly);

    prefs.setRawJson("autoAcceptPaired", "true"); // a text, not a boolean
    prefs.setRawJson("listenPort", 40000.0);
    c = shell::transferConfigFromPreferences(prefs, kEnv);
    EXPECT_FALSE(c.autoAcceptPaired);
    EXPECT_EQ(c.port, 53317);
}

TEST(LanStartup, EmptyOrOutOfRangeValuesTakeTheirDefaults)
{
    MemoryPreferenceStore prefs;
    prefs.setString("deviceName", "");
    prefs.setString("downloadDir", "");
    for (const qint64 port : {0LL, -1LL, 65536LL, 1LL << 33}) {
        prefs.setInt("listenPort", port);
        const lan::TransferConfig c = shell::transferConfigFromPreferences(prefs, kEnv);
        EXPECT_EQ(c.port, 53317) << port;
        EXPECT_EQ(c.deviceName, "workstation");
        EXPECT_EQ(c.downloadDir, "/home/u/Downloads");
    }
    prefs.setInt("listenPort", 65535);
    EXPECT_EQ(shell::transferConfigFromPreferences(prefs, kEnv).port, 65535);
}

TEST(LanStartup, StartsOneInitialisedService)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString("deviceName", "Laptop");
    auto service = test::runTask(shell::startTransferService(prefs, kEnv, std::make_shared<test::FakeSecureStore>()));
    ASSERT_TRUE(service);
    EXPECT_TRUE(service->isInitialized());
    EXPECT_EQ(service->localDevice().name, "Laptop");
}

TEST(KeyringWaitWatch, SaysWhenTheKeyringKeepsStartUpWaitingAndWhenItAnswers)
{
    auto keyring = std::make_shared<test::FakeSecureStore>();
    keyring->values["k"] = "v";
    auto watch = std::make_shared<shell::KeyringWaitWatch>(std::chrono::milliseconds(0));
    QSignalSpy changes(watch.get(), &shell::KeyringWaitWatch::waitingChanged);
    auto store = shell::watchedSecureStore(keyring, watch);

    // An answer before the patience runs out says nothing.
    EXPECT_EQ(test::runTask(store->read("k")), std::optional<QString>("v"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(changes.isEmpty());

    // A prompt nobody answers: the wait is told once, outlasts a call that ends meanwhile, and ends with the last.
    keyring->faults.hang("read");
    auto reading = store->read("k");
    ASSERT_TRUE(changes.wait());
    EXPECT_EQ(changes.takeFirst().at(0).toBool(), true);
    test::runTask(store->write("k2", "w"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(watch->waiting());
    keyring->faults.clear();
    keyring->faults.releaseHangs();
    EXPECT_EQ(test::runTask(std::move(reading)), std::optional<QString>("v"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toBool(), false);
    EXPECT_EQ(watch->unanswered(), 0);
}

// The keys asked for at once are answered from that first answer exactly once, in the order the reads come; a write,
// a delete or a later read goes to the keyring, and an early failure reaches the first reader.
TEST(PrefetchingSecureStore, AnswersTheFirstReadOfEachKeyFromTheReadStartedAtOnce)
{
    auto keyring = std::make_shared<test::FakeSecureStore>();
    keyring->values = {{"key", "k1"}, {"cert", "c1"}, {"gone", "g1"}};
    keyring->faults.fail("read", "broken", SecureStoreError("AccessDenied", "locked"), 1);
    keyring->faults.hang("read", "slow");
    auto store = shell::prefetchingSecureStore(keyring, {"key", "cert", "gone", "broken", "slow"});
    EXPECT_EQ(keyring->log, QStringList({"read key", "read cert", "read gone", "read broken", "read slow"}));

    // What the keyring holds by the time of the read does not matter: the early answer is given, once.
    keyring->values["key"] = "k2";
    EXPECT_EQ(test::runTask(store->read("key")), std::optional<QString>("k1"));
    EXPECT_EQ(test::runTask(store->read("key")), std::optional<QString>("k2"));
    // A key written or deleted before its first read is read afresh.
    test::runTask(store->write("cert", "c2"));
    EXPECT_EQ(test::runTask(store->read("cert")), std::optional<QString>("c2"));
    test::runTask(store->deleteKey("gone"));
    EXPECT_EQ(test::runTask(store->read("gone")), std::nullopt);
    EXPECT_EQ(keyring->log.mid(5), QStringList({"read key", "write cert", "read cert", "delete gone", "read gone"}));

    EXPECT_THROW(test::runTask(store->read("broken")), SecureStoreError);
    EXPECT_EQ(test::runTask(store->read("broken")), std::nullopt); // the failure was the early read's only

    // An early read still under way is waited for.
    keyring->values["slow"] = "s1";
    auto reading = store->read("slow");
    keyring->faults.clear();
    keyring->faults.releaseHangs();
    EXPECT_EQ(test::runTask(std::move(reading)), std::optional<QString>("s1"));
    EXPECT_EQ(keyring->log.count("read slow"), 1);
}
