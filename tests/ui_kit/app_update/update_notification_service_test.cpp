// The update notification against system notifications in memory.
#include "app_update/services/update_notification_service.h"

#include "fake_desktop_notifications.h"
#include "memory_preference_store.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavelo::kit {
namespace {

using test::runTask;

// A store whose every read and write fails.
class BrokenStore final : public PreferenceStore {
public:
    // The two queries answer without raising, so a failure can reach the service only through a
    // read, a write or a removal.
    bool contains(const QString&) const override { return false; }
    void remove(const QString&) override { throw std::runtime_error("broken"); }
    QStringList keys() const override { return {}; }

protected:
    std::optional<nlohmann::ordered_json> readRaw(const QString&) const override { throw std::runtime_error("broken"); }
    void writeRaw(const QString&, const nlohmann::ordered_json&) override { throw std::runtime_error("broken"); }
};

// GoogleTest builds a new fixture for each test, so no shown notification or stored version leaks
// between tests. Both helpers are shared pointers because one test hands them to two services in
// turn, which stands for a restart of the application.
class UpdateNotificationServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeDesktopNotifications> notifications = std::make_shared<test::FakeDesktopNotifications>();
    std::shared_ptr<test::MemoryPreferenceStore> store = std::make_shared<test::MemoryPreferenceStore>();
};

TEST_F(UpdateNotificationServiceTest, AnnouncesEachVersionOnceAcrossRuns)
{
    UpdateNotificationService service(notifications, store);
    // Before initialising: nothing shown, nothing stored.
    runTask(service.notifyUpdateAvailable("Update available", "Version 2.0.0 is available.", "2.0.0"));
    EXPECT_TRUE(notifications->shown.isEmpty());
    // An early call must not store the version either, or the announcement of 2.0.0 after
    // initialize() below would be suppressed.
    EXPECT_FALSE(store->contains("tavelo_update_last_notified_version"));

    int clicks = 0;
    runTask(service.initialize([&] { ++clicks; }));
    // The first action stays in place and the second call does not reach the notification layer,
    // so its counter remains at 1.
    runTask(service.initialize([] { FAIL() << "a later initialize replaced the action"; }));
    EXPECT_EQ(notifications->initializeCalls, 1);

    runTask(service.notifyUpdateAvailable("Update available", "Version 2.0.0 is available.", "2.0.0"));
    runTask(service.notifyUpdateAvailable("Update available", "Version 2.0.0 is available.", "2.0.0"));
    // Stops the test here on a wrong count, as the next lines index the first entry.
    ASSERT_EQ(notifications->shown.size(), 1);
    EXPECT_EQ(notifications->shown[0].id, 1001);
    EXPECT_EQ(notifications->shown[0].title, "Update available");
    EXPECT_EQ(notifications->shown[0].body, "Version 2.0.0 is available.");
    EXPECT_EQ(store->getString("tavelo_update_last_notified_version"), "2.0.0");

    notifications->click(1001);
    EXPECT_EQ(clicks, 1);

    // The next run: the stored version is not announced again, but a different text of it is.
    UpdateNotificationService restarted(notifications, store);
    runTask(restarted.initialize({}));
    runTask(restarted.notifyUpdateAvailable("Update available", "again", "2.0.0"));
    // This service has announced nothing itself, so it can know the version only from the shared
    // store.
    EXPECT_EQ(restarted.lastNotifiedVersion(), "2.0.0");
    EXPECT_EQ(notifications->shown.size(), 1);
    // Versions are compared as plain text here: "v2.0.0" differs from "2.0.0", so it is announced
    // and replaces the stored text, although VersionComparator calls the two the same.
    runTask(restarted.notifyUpdateAvailable("Update available", "Version v2.0.0", "v2.0.0"));
    EXPECT_EQ(notifications->shown.size(), 2);
    EXPECT_EQ(store->getString("tavelo_update_last_notified_version"), "v2.0.0");
}

TEST_F(UpdateNotificationServiceTest, StoreFailuresAreSwallowedLayerFailuresAreNot)
{
    notifications->permitted = false; // no notification server: the service goes on
    UpdateNotificationService service(notifications, std::make_shared<BrokenStore>());
    runTask(service.initialize({}));
    EXPECT_TRUE(service.initialized());
    // The store can neither tell what was announced nor record it, yet the call completes and the
    // notification is shown.
    runTask(service.notifyUpdateAvailable("t", "b", "2.0.0"));
    EXPECT_EQ(notifications->shown.size(), 1);

    notifications->failure = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    // Uses a version not announced before, so that the call gets as far as the failing layer
    // instead of ending as a duplicate.
    EXPECT_THROW(runTask(service.notifyUpdateAvailable("t", "b", "2.1.0")), std::runtime_error);
    // The version counts as announced: the glue does not raise it again.
    EXPECT_EQ(service.lastNotifiedVersion(), "2.1.0");
}

} // namespace
} // namespace tavelo::kit
