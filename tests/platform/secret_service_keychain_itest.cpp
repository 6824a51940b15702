// Runs against a real gnome-keyring on a private session bus (see CMakeLists.txt): our items must be real
// Secret Service items that another process finds under the same service and key.
#include "platform/secret_service_keychain.h"
#include "run_task.h"
#include "services/keychain_service_migrating_storage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

using namespace tavelo;
using test::runTask;

namespace {

const QString kService = QStringLiteral("Tavelo Transfer");

// Another process's view of the keyring.
QString secretTool(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"), args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30'000);
    EXPECT_EQ(p.readAllStandardError(), "");
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(SecretServiceKeychain, WriteReadBackDeleteAndSeenByAnotherProcess)
{
    SecretServiceKeychain keychain;
    runTask(keychain.write(kService, "it_key", "value \xc3\xa9 1"));
    EXPECT_EQ(runTask(keychain.read(kService, "it_key")), QString("value \xc3\xa9 1"));
    EXPECT_TRUE(runTask(keychain.containsKey(kService, "it_key")));
    EXPECT_EQ(secretTool({"lookup", "server", kService, "user", "it_key"}), QString("value \xc3\xa9 1"));

    runTask(keychain.write(kService, "it_key", "second")); // overwrites, no duplicate item
    EXPECT_EQ(secretTool({"lookup", "server", kService, "user", "it_key"}), "second");

    runTask(keychain.remove(kService, "it_key"));
    EXPECT_EQ(runTask(keychain.read(kService, "it_key")), std::nullopt);
    EXPECT_FALSE(runTask(keychain.containsKey(kService, "it_key")));
    runTask(keychain.remove(kService, "it_key")); // deleting what is gone succeeds
}

// The keyring is spoken to from a thread of its own: a write started before the caller's thread is held up (as the
// main thread is while it draws the window's first frame) reaches the keyring meanwhile.
TEST(SecretServiceKeychain, GoesOnWhileTheCallersThreadIsHeldUp)
{
    SecretServiceKeychain keychain;
    QCoro::Task<void> writing = keychain.write(kService, "held_key", "written");
    // No event of this thread is handled until another process sees the item, or for 20 s.
    QElapsedTimer held;
    held.start();
    bool seen = false;
    while (!seen && held.elapsed() < 20'000) {
        seen = secretTool({"lookup", "server", kService, "user", "held_key"}) == "written";
        if (!seen)
            QThread::msleep(20);
    }
    EXPECT_TRUE(seen);
    runTask(std::move(writing));
    runTask(keychain.remove(kService, "held_key"));
}

TEST(SecretServiceKeychain, MigratesLegacyItemAndDeletesEverythingOfTheService)
{
    auto keychain = std::make_shared<SecretServiceKeychain>();
    kit::KeychainServiceMigratingStorage store(keychain);
    const QString legacy = kit::KeychainServiceMigratingStorage::kLegacyService;
    secretTool({"store", "--label=old", "xdg:schema", "org.qt.keychain", "server", legacy, "user",
                   "tavelo_tls_private_key_pem", "type", "plaintext"},
        "old-key"); // as an earlier build wrote it through the same keychain layer

    EXPECT_EQ(runTask(store.read("tavelo_tls_private_key_pem")), "old-key");
    EXPECT_EQ(runTask(keychain->read(kService, "tavelo_tls_private_key_pem")), "old-key");
    EXPECT_FALSE(runTask(keychain->containsKey(legacy, "tavelo_tls_private_key_pem")));
    EXPECT_TRUE(runTask(keychain->containsKey(kService, "tavelo.legacy-keychain-settled.tavelo_tls_private_key_pem")));

    runTask(store.write("other", "x"));
    runTask(keychain->write("Some Other App", "other", "kept"));
    runTask(store.deleteAll());
    EXPECT_EQ(secretTool({"search", "--all", "server", kService}), "");
    EXPECT_EQ(runTask(keychain->read("Some Other App", "other")), "kept");
}
