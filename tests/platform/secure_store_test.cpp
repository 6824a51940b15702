/*
 * Runs store calls under a time limit against a fake store that can be told to fail or hang, and
 * checks that results and errors pass through unchanged in kind. A separate test checks which
 * exceptions count as the user's refusal.
 */
#include "fake_secure_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace tavelo;
using namespace std::chrono_literals;
using test::FakeSecureStore;
using test::runTask;

TEST(WithTimeLimit, PassesResultsAndErrorsAndStopsWaitingAtTheLimit)
{
    FakeSecureStore store;
    store.values["k"] = "v";
    EXPECT_EQ(runTask(withTimeLimit(store.read("k"), 10s)), "v");

    store.faults.fail("read", "bad", SecureStoreError("OtherError", "broken"));
    EXPECT_THROW(runTask(withTimeLimit(store.read("bad"), 10s)), SecureStoreError);

    store.faults.hang("write");
    EXPECT_THROW(runTask(withTimeLimit(store.write("k", "late"), 5ms)), SecureStoreTimeout);
    EXPECT_EQ(store.values["k"], "v");
    // The hung call may still finish later; its result goes nowhere.
    store.faults.releaseHangs();
    // The released write finishes only once pending events are handled, so the value is checked
    // after this.
    test::drainEvents();
    EXPECT_EQ(store.values["k"], "late");
}

TEST(SecureStoreError, UserRefusalIsRecognisedByCode)
{
    auto refusal = std::make_exception_ptr(SecureStoreError(kSecureStoreUserRefusedCode, "cancelled"));
    auto other = std::make_exception_ptr(SecureStoreError("AccessDenied", "locked"));
    // A matching text is not enough: the exception must be a SecureStoreError.
    auto foreign = std::make_exception_ptr(std::runtime_error("AccessDeniedByUser"));
    EXPECT_TRUE(isUserRefusal(refusal));
    EXPECT_FALSE(isUserRefusal(other));
    EXPECT_FALSE(isUserRefusal(foreign));
}
