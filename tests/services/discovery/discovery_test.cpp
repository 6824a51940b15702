#include "fake_clock.h"
#include "loop_lateness.h"
#include "memory_preference_store.h"
#include "run_task.h"
#include "services/discovery/discovery.h"
#include "services/discovery/local_address.h"
#include "services/discovery/peer_addresses.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace tavelo::lan;
using tavelo::test::drainEvents;
using tavelo::test::FakeClock;
using tavelo::test::MemoryPreferenceStore;
using tavelo::test::runTask;

namespace {

const QString kAnnouncedPin = QString(64, 'a');

QByteArray announcement(const QString& id, const QString& ip = "192.168.1.30", const QString& fingerprint = {},
    const char* status = "discovered")
{
    Json device = {{"id", id.toStdString()}, {"name", "Peer " + id.toStdString()}, {"deviceType", "laptop"},
        {"os", "linux"}, {"status", status}, {"ipAddress", ip.toStdString()}, {"port", 53317},
        {"fingerprint", fingerprint.toStdString()}};
    Json j = {{"magic", "TAVELO_TRANSFER_V1"}, {"type", "discovery"}, {"device", device}, {"timestamp", 1}};
    return QByteArray::fromStdString(j.dump());
}

class DiscoveryTest : public ::testing::Test {
protected:
    DiscoveryTest()
    {
        local.id = "localid";
        local.name = "Me";
        local.ipAddress = "127.0.0.2";
        local.fingerprint = QString(64, 'f');
        timings.port = 0;
        timings.peerPort = 9; // discard; nothing listens
        timings.replyBurstSpacing = std::chrono::milliseconds(0);
        timings.notifySpacing = std::chrono::milliseconds(0); // every change published at once, unless a test says
    }

    Discovery& discovery()
    {
        if (!_discovery) {
            DiscoveryContext ctx{
                .localDevice = [this] { return local; },
                .pairedOnly = [this] { return pairedOnly; },
                .pairedIds = [this] { return paired; },
                .pinnedFingerprint = [this](const QString& id) { return pins.value(id); },
                .refreshLocalAddress = {},
                .onSweep = [this] { ++sweeps; },
            };
            _discovery = std::make_unique<Discovery>(ctx, book, lookup, clock, timings);
        }
        return *_discovery;
    }

    QStringList ids() const
    {
        QStringList out;
        for (const DeviceInfo& d : _discovery->devices())
            out.append(d.id);
        return out;
    }

    FakeClock clock;
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    PeerAddressBook book{prefs};
    LocalAddressLookup lookup{[] { return QList<LanInterface>{}; }, {}};
    DeviceInfo local;
    bool pairedOnly = true; // keeps the unit tests from broadcasting on the real network
    QStringList paired;
    QHash<QString, std::optional<QString>> pins;
    int sweeps = 0;
    DiscoveryTimings timings;

private:
    std::unique_ptr<Discovery> _discovery;
};

} // namespace

TEST_F(DiscoveryTest, AcceptsEnvelopesAndBareDeviceInfo)
{
    QSignalSpy changes(&discovery(), &Discovery::devicesChanged);
    discovery().handleDatagram(announcement("peer1", "192.168.1.30", {}, "paired"), QHostAddress("192.168.1.30"));
    Json bare = {{"id", "peer2"}, {"name", "Bare"}, {"ipAddress", "10.0.0.2"}, {"port", 4000}};
    discovery().handleDatagram(QByteArray::fromStdString(bare.dump()), QHostAddress("10.0.0.2"));

    ASSERT_EQ(ids(), (QStringList{"peer1", "peer2"}));
    const DeviceInfo p1 = *discovery().device("peer1");
    EXPECT_EQ(p1.status, DeviceStatus::discovered); // an announced "paired" is not believed
    EXPECT_EQ(p1.deviceType, DeviceType::laptop);
    EXPECT_EQ(discovery().device("peer2")->port, 4000);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last().at(0).value<QList<DeviceInfo>>().size(), 2);
}

TEST_F(DiscoveryTest, DropsForeignMalformedAndOwnDatagrams)
{
    const QByteArray dropped[] = {
        R"({"magic":"TAVELO_TRANSFER_V1","type":"pair_request","device":{}})",
        R"({"magic":"TAVELO_TRANSFER_V1","type":"discovery","device":{"id":"x","name":"n"}})", // no ipAddress
        R"({"id":"x","name":"n","ipAddress":"1.2.3.4","port":"53317"})",
        R"(["id","name"])",
        "{\"id\":\"x\",\"name\":\"\xc3\x28\",\"ipAddress\":\"1.2.3.4\",\"port\":1}",
        "garbage",
        "",
    };
    int n = 0;
    for (const QByteArray& d : dropped)
        discovery().handleDatagram(d, QHostAddress(QStringLiteral("10.9.0.%1").arg(++n)));
    // Our own id is ignored even from another address.
    discovery().handleDatagram(announcement("localid", "10.1.1.1"), QHostAddress("10.1.1.1"));
    EXPECT_TRUE(ids().isEmpty());
}

TEST_F(DiscoveryTest, StatusAndLinkLocalAddress)
{
    paired = {"peer1"};
    discovery().handleDatagram(announcement("peer1", "192.168.1.30"), QHostAddress("169.254.10.10"));
    discovery().handleDatagram(announcement("peer2", "10.0.0.9"), QHostAddress("192.168.1.40"));
    EXPECT_EQ(discovery().device("peer1")->status, DeviceStatus::paired);
    EXPECT_EQ(discovery().device("peer1")->ipAddress, "192.168.1.30");
    EXPECT_EQ(discovery().device("peer2")->status, DeviceStatus::discovered);
    EXPECT_EQ(discovery().device("peer2")->ipAddress, "192.168.1.40");
}

TEST_F(DiscoveryTest, ThrottlesUnfamiliarSourcesPerAnnouncedId)
{
    const QHostAddress source("10.0.0.7");
    // A datagram that names "peer" but does not decode still counts for its source key.
    discovery().handleDatagram(R"({"id":"peer"})", source);
    clock.advanceMs(500);
    discovery().handleDatagram(announcement("peer", "10.0.0.7"), source);
    EXPECT_TRUE(ids().isEmpty());
    // Another announced id from the same address has its own key.
    discovery().handleDatagram(announcement("other", "10.0.0.7"), source);
    EXPECT_EQ(ids(), QStringList{"other"});
    // Once a device is known at the address, nothing from it is throttled.
    discovery().handleDatagram(announcement("peer", "10.0.0.7"), source);
    EXPECT_EQ(ids(), (QStringList{"other", "peer"}));

    const QHostAddress echo("10.0.0.8");
    discovery().handleDatagram(announcement("third", "10.0.0.8"), echo);
    discovery().handleDatagram(announcement("localid", "10.0.0.9"), QHostAddress("10.0.0.9"));
    clock.advanceMs(999);
    discovery().handleDatagram(R"({"id":"localid"})", QHostAddress("10.0.0.9"));
    clock.advanceMs(1);
    discovery().handleDatagram(announcement("fourth", "10.0.0.9"), QHostAddress("10.0.0.9"));
    EXPECT_EQ(ids(), (QStringList{"other", "peer", "third", "fourth"}));
}

// A paired device's remembered address is a persistent unicast target and holds reserved handshake slots, and any
// host can repeat its id and fingerprint: an announcement from elsewhere only adds an address to try. The table and
// the remembered address move once a pinned connection there proves it; an unpaired device moves as it announces.
TEST_F(DiscoveryTest, AnAnnouncementOnlyOffersAnAddressToTry)
{
    paired = {"peer1"};
    pins.insert("peer1", kAnnouncedPin);
    book.remember("peer1", "192.168.1.30"); // where pairing reached it
    discovery().handleDatagram(announcement("peer1", "192.168.1.30", kAnnouncedPin), QHostAddress("192.168.1.30"));

    // The spoofer repeats the real announcement, fingerprint included.
    discovery().handleDatagram(announcement("peer1", "192.168.1.66", kAnnouncedPin), QHostAddress("192.168.1.66"));
    EXPECT_EQ(book.remembered(), (OrderedTextMap{{"peer1", "192.168.1.30"}}));
    EXPECT_TRUE(prefs->getString(PeerAddressBook::kRememberedKey)->contains("192.168.1.30"));
    EXPECT_EQ(discovery().device("peer1")->ipAddress, "192.168.1.30");
    ASSERT_TRUE(discovery().candidate("peer1"));
    EXPECT_EQ(discovery().candidate("peer1")->ipAddress, "192.168.1.66");
    // A failed connection to the known address gets the address to try at once.
    const std::optional<DeviceInfo> toTry
        = runTask(discovery().awaitMovedDevice("peer1", *discovery().device("peer1")));
    ASSERT_TRUE(toTry);
    EXPECT_EQ(toTry->ipAddress, "192.168.1.66");

    // It moves; the pinned connection at the new address moves the table and the remembered address.
    discovery().handleDatagram(announcement("peer1", "192.168.1.31", kAnnouncedPin), QHostAddress("192.168.1.31"));
    EXPECT_EQ(book.remembered(), (OrderedTextMap{{"peer1", "192.168.1.30"}}));
    discovery().addressProven("peer1", "192.168.1.31", 53317);
    EXPECT_EQ(discovery().device("peer1")->ipAddress, "192.168.1.31");
    EXPECT_EQ(book.remembered(), (OrderedTextMap{{"peer1", "192.168.1.31"}}));
    EXPECT_FALSE(discovery().candidate("peer1"));

    // An unpaired device: the announced address at once, nothing remembered even when a connection reached it.
    discovery().handleDatagram(announcement("stranger", "192.168.1.71", kAnnouncedPin), QHostAddress("192.168.1.71"));
    discovery().handleDatagram(announcement("stranger", "192.168.1.72", kAnnouncedPin), QHostAddress("192.168.1.72"));
    EXPECT_EQ(discovery().device("stranger")->ipAddress, "192.168.1.72");
    discovery().addressProven("stranger", "192.168.1.72", 53317);
    EXPECT_EQ(book.remembered().size(), 1);
}

TEST_F(DiscoveryTest, SweepRemovesDevicesSilentForMoreThan90WholeSeconds)
{
    discovery().handleDatagram(announcement("old"), QHostAddress("10.0.0.1"));
    clock.advanceMs(100);
    discovery().handleDatagram(announcement("newer"), QHostAddress("10.0.0.2"));
    discovery().putDevice(DeviceInfo{.id = "paired-by-request", .name = "R", .ipAddress = "10.0.0.3"});
    QSignalSpy changes(&discovery(), &Discovery::devicesChanged);

    clock.advanceMs(90'800); // old: 90.9 s
    discovery().cleanupStaleDevices();
    EXPECT_EQ(ids().size(), 3);
    EXPECT_EQ(changes.size(), 0);

    clock.advanceMs(100); // old: 91.0 s, newer: 90.9 s
    discovery().cleanupStaleDevices();
    EXPECT_EQ(ids(), (QStringList{"newer", "paired-by-request"}));
    EXPECT_EQ(changes.size(), 1);

    clock.advanceMs(3'600'000);
    discovery().cleanupStaleDevices();
    EXPECT_EQ(ids(), QStringList{"paired-by-request"}); // never announced: never swept
    EXPECT_EQ(sweeps, 3);
}

TEST_F(DiscoveryTest, SweepPrunesThrottleEntriesOlderThan600s)
{
    discovery().handleDatagram("{\"id\":\"x\"}", QHostAddress("10.0.0.1"));
    ASSERT_TRUE(discovery().admitPairRequest("10.0.0.1", clock.nowMs(), std::chrono::seconds(10)));
    clock.advanceMs(600'000);
    ASSERT_TRUE(discovery().admitPairRequest("10.0.0.2", clock.nowMs(), std::chrono::seconds(10)));
    discovery().cleanupStaleDevices();
    EXPECT_EQ(discovery().pairRequestTimes().size(), 2); // exactly 600 s: kept
    clock.advanceMs(1);
    discovery().cleanupStaleDevices();
    EXPECT_EQ(discovery().pairRequestTimes().keys(), QStringList{"10.0.0.2"});
    // The announcement throttle was pruned too: the same key is parsed again at once.
    discovery().handleDatagram(announcement("x", "10.0.0.1"), QHostAddress("10.0.0.1"));
    EXPECT_EQ(ids(), QStringList{"x"});
}

TEST_F(DiscoveryTest, ReplyBurstAtMostOncePer5sAndNeverDuringAScan)
{
    runTask(discovery().startDiscovery());
    ASSERT_TRUE(discovery().isDiscovering());
    ASSERT_TRUE(discovery().isScanning()); // start-up runs a scan burst
    QSignalSpy sent(&discovery(), &Discovery::announced);

    discovery().handleDatagram(announcement("a"), QHostAddress("10.0.0.1"));
    drainEvents();
    EXPECT_EQ(sent.size(), 0);

    discovery().stopScan();
    discovery().handleDatagram(announcement("b"), QHostAddress("10.0.0.2"));
    drainEvents();
    EXPECT_EQ(sent.size(), 5);
    clock.advanceMs(3'000);
    discovery().handleDatagram(announcement("c"), QHostAddress("10.0.0.3"));
    drainEvents();
    EXPECT_EQ(sent.size(), 5);
    clock.advanceMs(2'001);
    discovery().handleDatagram(announcement("d"), QHostAddress("10.0.0.4"));
    drainEvents();
    EXPECT_EQ(sent.size(), 10);
}

TEST_F(DiscoveryTest, NothingIsSentWithoutAUsableLocalAddress)
{
    runTask(discovery().startDiscovery());
    book.remember("peer", "10.0.0.1");
    QSignalSpy sent(&discovery(), &Discovery::announced);
    for (const char* address : {"127.0.0.1", "0.0.0.0", ""}) {
        local.ipAddress = address;
        discovery().sendBroadcast();
    }
    EXPECT_EQ(sent.size(), 0);
    local.ipAddress = "127.0.0.2";
    discovery().sendBroadcast();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.last().at(0).toInt(), 1); // paired only: the remembered address alone
}

TEST_F(DiscoveryTest, StartsOnAnEphemeralPortWhenThePortIsHeld)
{
    QUdpSocket holder; // binds without address or port reuse
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    timings.port = holder.localPort();
    runTask(discovery().startDiscovery());
    EXPECT_TRUE(discovery().isDiscovering());
    EXPECT_NE(discovery().boundPort(), 0);
    EXPECT_NE(discovery().boundPort(), holder.localPort());
    runTask(discovery().startDiscovery()); // a second start does nothing
    EXPECT_TRUE(discovery().isDiscovering());
}

TEST_F(DiscoveryTest, SharesThePortWithOtherPortReuseSockets)
{
    runTask(discovery().startDiscovery());
    const quint16 port = discovery().boundPort();
    timings.port = port;
    Discovery second({.localDevice = [this] { return local; },
                         .pairedOnly = [] { return true; },
                         .pairedIds = [] { return QStringList{}; },
                         .pinnedFingerprint = {},
                         .refreshLocalAddress = {},
                         .onSweep = {}},
        book, lookup, clock, timings);
    runTask(second.startDiscovery());
    EXPECT_EQ(second.boundPort(), port);
}

// A flood of announcements with ever new ids from a few addresses: the tables stay bounded, paired devices stay,
// the newest unpaired ones are kept, and the list is published at most once per spacing.
TEST_F(DiscoveryTest, AFloodOfIdsKeepsTheTablesBoundedAndThePublicationsSpaced)
{
    timings.notifySpacing = std::chrono::milliseconds(100);
    paired = {"friend"};
    discovery().handleDatagram(announcement("friend", "10.0.0.1"), QHostAddress("10.0.0.1"));
    QSignalSpy changes(&discovery(), &Discovery::devicesChanged);
    constexpr int kFlood = 5000;
    for (int i = 0; i < kFlood; ++i) {
        const QString source = QStringLiteral("10.0.1.%1").arg(i % 4);
        discovery().handleDatagram(announcement(QStringLiteral("flood%1").arg(i), source), QHostAddress(source));
        clock.advanceMs(1);
    }
    EXPECT_EQ(ids().size(), Discovery::kMaxDevices);
    EXPECT_TRUE(ids().contains("friend"));
    EXPECT_TRUE(ids().contains(QStringLiteral("flood%1").arg(kFlood - 1)));
    EXPECT_FALSE(ids().contains("flood0"));
    // 5 s of the fake clock: at most one publication per 100 ms, and one more still due.
    EXPECT_LE(changes.size(), kFlood / 100 + 1);
    const qsizetype published = changes.size();
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(changes.size(), published + 1);
    EXPECT_EQ(changes.last().at(0).value<QList<DeviceInfo>>().size(), Discovery::kMaxDevices);

    // The same datagram again from a known address only refreshes the time the device was heard from.
    const QByteArray again = announcement("friend", "10.0.0.1");
    discovery().handleDatagram(again, QHostAddress("10.0.0.1"));
    discovery().handleDatagram(again, QHostAddress("10.0.0.1"));
    drainEvents();
    EXPECT_EQ(changes.size(), published + 1);
}

TEST_F(DiscoveryTest, ThrottleTableStaysBounded)
{
    // Announcements that never make it into the devices table, each under a new id from its own address.
    for (int i = 0; i < 3 * Discovery::kMaxThrottleEntries; ++i)
        discovery().handleDatagram(
            "{\"id\":\"x" + QByteArray::number(i) + "\"}", QHostAddress(quint32(0x0a030000 + i)));
    EXPECT_LE(discovery().throttleEntries(), Discovery::kMaxThrottleEntries);
    EXPECT_TRUE(ids().isEmpty());
}

namespace {

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

} // namespace

// 10,000 announcements a second with ever new ids, from another thread over loopback: the devices table stays
// bounded and the event loop keeps turning. One second here; TAVELO_FLOOD_SECONDS=10 measures the figure.
TEST_F(DiscoveryTest, AnnouncementFloodOverTheSocket)
{
    const int seconds = std::max(1, qEnvironmentVariableIntValue("TAVELO_FLOOD_SECONDS"));
    timings.notifySpacing = std::chrono::milliseconds(100);
    runTask(discovery().startDiscovery());
    const quint16 port = discovery().boundPort();
    ASSERT_NE(port, 0);
    QSignalSpy changes(&discovery(), &Discovery::devicesChanged);

    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; !stop; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(100 * i)); // 10,000 a second
            const QByteArray d = announcement(QStringLiteral("flood%1").arg(i), "127.0.0.1");
            if (::sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0)
                ++sent;
        }
        ::close(fd);
    });
    tavelo::test::LoopLateness watch;
    QList<long> rss{residentKb()};
    for (int s = 0; s < seconds; ++s) {
        QDeadlineTimer second(1000);
        while (!second.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        rss << residentKb();
    }
    stop = true;
    sender.join();
    watch.stop();
    QStringList rssText;
    for (long kb : rss)
        rssText << QString::number(kb / 1024);
    std::printf("[ figure ] flood: %ld datagrams in %d s, table %lld devices, %lld publications, 50 ms timer at most "
                "%lld ms late, resident MiB per second: %s\n",
        sent.load(), seconds, qlonglong(discovery().devices().size()), qlonglong(changes.size()),
        qlonglong(watch.worstMs()), qPrintable(rssText.join(' ')));
    EXPECT_LE(discovery().devices().size(), Discovery::kMaxDevices);
    EXPECT_LE(changes.size(), 10 * seconds + 1);
    EXPECT_GT(watch.ticks(), 0);
}

TEST_F(DiscoveryTest, DatagramsArriveOverTheSocket)
{
    runTask(discovery().startDiscovery());
    QSignalSpy changes(&discovery(), &Discovery::devicesChanged);
    QUdpSocket sender;
    sender.writeDatagram(announcement("net", "127.0.0.1"), QHostAddress::LocalHost, discovery().boundPort());
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(discovery().device("net")->ipAddress, "127.0.0.1");
}

TEST_F(DiscoveryTest, FindDeviceAt)
{
    timings.findDeadlineMs = 40;
    timings.probePoll = std::chrono::milliseconds(2);
    tavelo::SystemClock realClock;
    DiscoveryContext ctx{.localDevice = [this] { return local; },
        .pairedOnly = [] { return true; },
        .pairedIds = [] { return QStringList{}; },
        .pinnedFingerprint = {},
        .refreshLocalAddress = {},
        .onSweep = {}};
    Discovery d(ctx, book, lookup, realClock, timings);

    const AddressProbe unresolved = runTask(d.findDeviceAt("fe80::1"));
    EXPECT_FALSE(unresolved.address);
    EXPECT_FALSE(unresolved.sameSubnet);
    EXPECT_EQ(unresolved.localAddress, "127.0.0.2");

    const AddressProbe silent = runTask(d.findDeviceAt("127.0.0.9"));
    EXPECT_EQ(silent.address, "127.0.0.9");
    EXPECT_FALSE(silent.device);
    EXPECT_TRUE(silent.sameSubnet); // no interface picked yet
    EXPECT_TRUE(book.manual().isEmpty());
    EXPECT_FALSE(prefs->contains(PeerAddressBook::kManualKey));

    d.handleDatagram(announcement("nas", "10.0.0.20"), QHostAddress("10.0.0.20"));
    const AddressProbe found = runTask(d.findDeviceAt("10.0.0.20"));
    ASSERT_TRUE(found.device);
    EXPECT_EQ(found.device->id, "nas");
    EXPECT_EQ(book.manualAddressOf("nas"), "10.0.0.20");
    EXPECT_TRUE(prefs->getString(PeerAddressBook::kManualKey)->contains("10.0.0.20"));
}

TEST_F(DiscoveryTest, AwaitMovedDeviceGivesTheRecordOnceItShowsUpElsewhere)
{
    timings.movedDevicePoll = std::chrono::milliseconds(1);
    discovery().handleDatagram(announcement("peer"), QHostAddress("192.168.1.30"));
    const DeviceInfo last = *discovery().device("peer");

    // Discovery stopped: nothing, at once.
    EXPECT_FALSE(runTask(discovery().awaitMovedDevice("peer", last)));

    runTask(discovery().startDiscovery());
    // Still where it was (and an id not in the table): nothing after the three rounds.
    EXPECT_FALSE(runTask(discovery().awaitMovedDevice("peer", last)));
    EXPECT_FALSE(runTask(discovery().awaitMovedDevice("absent", last)));

    // A new port, or a new address, arriving while the wait runs.
    for (const auto& [ip, port] : {std::pair<QString, int>{"192.168.1.30", 4000}, {"192.168.1.31", 53317}}) {
        DeviceInfo moved = last;
        moved.ipAddress = ip;
        moved.port = port;
        QTimer::singleShot(0, &discovery(), [&] { discovery().putDevice(moved); });
        const std::optional<DeviceInfo> found = runTask(discovery().awaitMovedDevice("peer", last));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->ipAddress, ip);
        EXPECT_EQ(found->port, port);
        discovery().putDevice(last);
    }
}
