// The keychain thread ends with the application object and is not started again. A job asked for afterwards (here
// under a later application object) must fail at once with "the keychain was closed", not wait for ever. This program
// makes its own application objects, so it has its own main().
#include "platform/secret_service_keychain.h"
#include "platform/secure_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace tavelo;

namespace {

const QString kService = QStringLiteral("Tavelo Transfer");

struct Outcome {
    bool done = false;
    QString code;
    QString message;
};

QCoro::Task<void> readInto(SecretServiceKeychain* keychain, Outcome* outcome)
{
    try {
        co_await keychain->read(kService, QStringLiteral("after_end"));
    } catch (const SecureStoreError& e) {
        outcome->code = e.code();
        outcome->message = e.message();
    }
    outcome->done = true;
}

TEST(SecretServiceKeychain, AJobAskedForAfterTheThreadEndedFailsAtOnce)
{
    int argc = 1;
    char name[] = "keychain_after_end_tests";
    char* argv[] = {name, nullptr};
    {
        QCoreApplication first(argc, argv);
        SecretServiceKeychain keychain;
        // The first job starts the keychain thread.
        EXPECT_EQ(test::runTask(keychain.read(kService, QStringLiteral("absent"))), std::nullopt);
    } // the thread ends with `first`

    QCoreApplication second(argc, argv);
    SecretServiceKeychain keychain;
    Outcome outcome;
    QCoro::Task<void> reading = readInto(&keychain, &outcome);
    ASSERT_TRUE(test::pumpUntil([&] { return outcome.done; })) << "the job still waits for the ended thread";
    EXPECT_EQ(outcome.code, QStringLiteral("OtherError"));
    EXPECT_EQ(outcome.message, QStringLiteral("the keychain was closed"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
