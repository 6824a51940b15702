#include "memory_preference_store.h"
#include "run_task.h"
#include "services/errors.h"
#include "services/native_transfer_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tavelo::lan;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::runTask;

namespace {

TransferConfig testConfig()
{
    return TransferConfig{.deviceName = "Studio", .port = 53999, .downloadDir = "/tmp"};
}

}  // namespace

TEST(NativeTransferService, StateErrorsBeforeInitialize)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>());
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { (void)service.identity(); }, [&] { (void)service.localDevice(); },
             [&] { (void)service.config(); }, [&] { service.setPairedOnly(true); }}) {
        try {
            call();
            ADD_FAILURE() << "no state error";
        } catch (const StateError& e) {
            EXPECT_EQ(e.displayText(), "Bad state: NativeTransferService.initialize() not called");
        }
    }
}

TEST(NativeTransferService, InitializeTwiceIsRefused)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>());
    runTask(service.initialize(testConfig()));
    EXPECT_THROW(runTask(service.initialize(testConfig())), StateError);
    EXPECT_EQ(service.config().deviceName, "Studio");
}

TEST(NativeTransferService, LocalDeviceAfterInitialize)
{
    NativeTransferService service(std::make_shared<MemoryPreferenceStore>());
    runTask(service.initialize(testConfig()));
    const DeviceInfo& d = service.localDevice();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(d.id).hasMatch()) << d.id.toStdString();
    EXPECT_EQ(d.name, "Studio");
    EXPECT_EQ(d.deviceType, DeviceType::desktop);
    EXPECT_EQ(d.os, DeviceOS::linux_);
    EXPECT_EQ(d.status, DeviceStatus::paired);
    EXPECT_EQ(d.ipAddress, "0.0.0.0");
    EXPECT_EQ(d.port, 53999);  // the settings' port until the server has bound
    EXPECT_FALSE(d.usbTethered);
    EXPECT_TRUE(d.textMessages);
}

TEST(NativeTransferService, DeviceIdIsStoredReusedAndUniquePerInstallation)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService first(prefs);
    runTask(first.initialize(testConfig()));
    const QString id = first.localDevice().id;
    EXPECT_EQ(prefs->getString("device_id"), id);

    NativeTransferService again(prefs);
    runTask(again.initialize(testConfig()));
    EXPECT_EQ(again.localDevice().id, id);

    // Another installation on a machine with the same host name gets its own id.
    NativeTransferService other(std::make_shared<MemoryPreferenceStore>());
    runTask(other.initialize(testConfig()));
    EXPECT_NE(other.localDevice().id, id);
}

TEST(NativeTransferService, StoredIdIsUsedUnchangedWhateverItsForm)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString("device_id", "My-Old-ID");
    NativeTransferService service(prefs);
    runTask(service.initialize(testConfig()));
    EXPECT_EQ(service.localDevice().id, "My-Old-ID");
    EXPECT_EQ(prefs->getString("device_id"), "My-Old-ID");
}

TEST(NativeTransferService, NameAndVisibilitySetters)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NativeTransferService service(prefs);
    runTask(service.initialize(testConfig()));

    service.updateDeviceName("Renamed");
    EXPECT_EQ(service.localDevice().name, "Renamed");
    EXPECT_EQ(service.config().deviceName, "Studio");

    const int writes = prefs->writeCount();
    service.setPairedOnly(false);  // unchanged: nothing happens
    EXPECT_FALSE(service.config().pairedOnly);
    service.setPairedOnly(true);
    EXPECT_TRUE(service.config().pairedOnly);
    EXPECT_EQ(service.config().downloadDir, "/tmp");
    EXPECT_EQ(prefs->writeCount(), writes);
}
