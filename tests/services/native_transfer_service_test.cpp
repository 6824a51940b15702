#include "memory_preference_store.h"
#include "run_task.h"
#include "services/errors.h"
#include "services/native_transfer_service.h"
#include "services/paired_device_directory.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QNetworkDatagram>
#include <QUdpSocket>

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

namespace {

class FixedPaired final : public PairedDeviceDirectory {
public:
    QStringList pairedIds() const override { return {"p1"}; }
    std::optional<QString> pinnedFingerprint(const QString&) const override { return std::nullopt; }
};

}  // namespace

TEST(NativeTransferService, StartUpLoadsPeerAddressesAndFindsTheLocalAddress)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString("remembered_peer_addresses", R"({"p1":"10.0.0.1","stranger":"10.0.0.2"})");
    prefs->setString("manual_peer_addresses", R"({"10.0.0.8":"p1","10.0.0.9":"stranger"})");
    prefs->setStringList("auto_accept_devices", {"p1", "stranger"});
    NativeTransferService::Seams seams;
    seams.nativeInterfaces = [] {
        return QList<LanInterface>{{"docker0", "172.17.0.1", "255.255.0.0", {}}, {"eth0", "10.1.2.3", "", {}}};
    };
    seams.paired = std::make_shared<FixedPaired>();
    seams.discovery.port = 0;
    NativeTransferService service(prefs, tavelo::SystemClock::instance(), seams);
    runTask(service.initialize(testConfig()));
    tavelo::test::drainEvents();

    EXPECT_EQ(service.localDevice().ipAddress, "10.1.2.3");
    EXPECT_TRUE(service.acceptsWithoutAsking("p1"));
    EXPECT_FALSE(service.acceptsWithoutAsking("stranger"));
    EXPECT_EQ(service.manualAddressOf("stranger"), "10.0.0.9");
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
    QUdpSocket peer;  // stands in for a paired device found by hand at 127.0.0.1
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString("manual_peer_addresses", R"({"127.0.0.1":"p1"})");
    NativeTransferService::Seams seams;
    seams.nativeInterfaces = [] { return QList<LanInterface>{{"lo", "127.0.0.2", "255.0.0.0", {}}}; };
    seams.paired = std::make_shared<FixedPaired>();
    seams.discovery.port = 0;
    seams.discovery.peerPort = peer.localPort();
    NativeTransferService service(prefs, tavelo::SystemClock::instance(), seams);
    TransferConfig config = testConfig();
    config.pairedOnly = true;  // only the paired device's address is a target: nothing is broadcast
    runTask(service.initialize(config));
    runTask(service.startDiscovery());
    service.stopScan();

    // Sends over loopback are queued at the receiver before writeDatagram returns.
    auto received = [&peer] {
        QStringList names;
        while (peer.hasPendingDatagrams())
            names.append(QString::fromStdString(
                Json::parse(peer.receiveDatagram().data().toStdString())["device"]["name"].get<std::string>()));
        return names;
    };
    EXPECT_EQ(received(), QStringList{"Studio"});  // the scan burst's first announcement

    service.updateDeviceName("Renamed");
    EXPECT_EQ(received(), QStringList{"Renamed"});
    service.setPairedOnly(true);
    EXPECT_TRUE(received().isEmpty());
}
