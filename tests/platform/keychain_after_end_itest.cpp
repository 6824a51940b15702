// The keychain thread ends with the application object and is not started again. A job still queued on it when it
// ends, and a job asked for afterwards (here under a later application object), must fail at once with "the keychain
// was closed", not wait for ever. This program makes its own application objects, so it has its own main().
#include "platform/secret_service_keychain.h"
#include "platform/secure_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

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

TEST(SecretServiceKeychain, AJobQueuedAtTheThreadsEndOrAskedForAfterItFailsAtOnce)
{
    int argc = 1;
    char name[] = "keychain_after_end_tests";
    char* argv[] = {name, nullptr};
    SecretServiceKeychain keychain;
    QSemaphore held;
    QSemaphore queuedUp;
    Outcome queued;
    std::optional<QCoro::Task<void>> queuedReading;
    {
        QCoreApplication first(argc, argv);
        // The first job starts the keychain thread.
        EXPECT_EQ(test::runTask(keychain.read(kService, QStringLiteral("absent"))), std::nullopt);

        // The thread is held while a job is queued behind it, then leaves its event loop before reaching that job,
        // and is ended with the job still queued.
        SecretServiceKeychain::runOnJobThreadForTesting([&] {
            held.release();
            queuedUp.acquire();
            QThread::currentThread()->quit();
        });
        held.acquire();
        queuedReading.emplace(readInto(&keychain, &queued));
        queuedUp.release();
        SecretServiceKeychain::endJobThreadForTesting();
        EXPECT_TRUE(test::pumpUntil([&] { return queued.done; })) << "the queued job still waits for the ended thread";
    } // the application object's end finds the thread ended

    QCoreApplication second(argc, argv);
    Outcome asked;
    QCoro::Task<void> askedReading = readInto(&keychain, &asked);
    EXPECT_TRUE(test::pumpUntil([&] { return asked.done; })) << "the job still waits for the ended thread";

    const struct {
        const char* job;
        const Outcome& outcome;
    } cases[] = {{"queued when the thread ended", queued}, {"asked for under a later application object", asked}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        EXPECT_TRUE(c.outcome.done);
        EXPECT_EQ(c.outcome.code, QStringLiteral("OtherError"));
        EXPECT_EQ(c.outcome.message, QStringLiteral("the keychain was closed"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
