// What lies between the ring's state and its drawing: the per-device transfer marks, the unpaired filter, the
// cable phones no LAN device claims, and the two view options kept in the preferences.
#include "fake_transfer_service.h"
#include "features/device_ring/cable_ring.h"
#include "features/device_ring/ring_transfers_holder.h"
#include "features/device_ring/ring_view_options.h"
#include "features/transfer/transfer_notifier.h"
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "ring_test_values.h"
#include "run_task.h"
#include "usb/domain/usb_match.h"

#include <gtest/gtest.h>

namespace tavelo::ring {
namespace {

using lan::DeviceStatus;
using lan::TransferDirection;
using lan::TransferState;
using tavelo::test::device;
using transfer::ActivePhase;

// The peer goes into senderId for sends as well as receives, since that is the field the expected
// hashes are keyed by.
lan::TransferStatus transfer(const QString& id, const QString& peer, TransferState state, double progress = 0,
    TransferDirection direction = TransferDirection::send, bool preparing = false)
{
    return lan::TransferStatus{.transferId = id,
        .senderId = peer,
        .senderName = peer,
        .direction = direction,
        .totalSize = 1000,
        .state = state,
        .progress = progress,
        .preparing = preparing};
}

TEST(RingTransfer, ByDeviceGroupsByPeer)
{
    struct Case {
        const char* name;
        QList<lan::TransferStatus> transfers;
        QHash<QString, RingTransfer> expected;
    };
    // An omitted phase means moving, as anyMoving() confirms in the next test, so the paused
    // transfer also counts as moving and shows its 100. In the first case both transfers are half
    // done, which gives 50 however the two are weighed, and their opposite directions cancel to
    // none. Flooring 99.9 to 99 keeps 100 for a transfer whose progress really is 1.0.
    const QList<Case> cases{
        {"send and receive with one peer: no direction",
            {transfer("t1", "p", TransferState::inProgress, 0.5),
                transfer("t2", "p", TransferState::inProgress, 0.5, TransferDirection::receive)},
            {{"p", RingTransfer{.phase = ActivePhase::moving, .direction = std::nullopt, .percent = 50}}}},
        {"all ended: no entry",
            {transfer("t1", "p", TransferState::completed, 1), transfer("t2", "p", TransferState::failed),
                transfer("t3", "p", TransferState::cancelled)},
            {}},
        {"99.9 per cent floors to 99",
            {transfer("t1", "p", TransferState::inProgress, 0.999, TransferDirection::receive)},
            {{"p", RingTransfer{.direction = TransferDirection::receive, .percent = 99}}}},
        {"preparing and waiting show no percent",
            {transfer("t1", "p", TransferState::pending, 0.6, TransferDirection::send, true),
                transfer("t2", "q", TransferState::pending, 0.6)},
            {{"p", RingTransfer{.phase = ActivePhase::preparing, .direction = TransferDirection::send}},
                {"q", RingTransfer{.phase = ActivePhase::waiting, .direction = TransferDirection::send}}}},
        {"two peers apart",
            {transfer("t1", "p", TransferState::inProgress, 0.25), transfer("t2", "q", TransferState::paused, 1.0)},
            {{"p", RingTransfer{.direction = TransferDirection::send, .percent = 25}},
                {"q", RingTransfer{.direction = TransferDirection::send, .percent = 100}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RingTransfer::byDevice(c.transfers, {}), c.expected);
    }
    // The latest progress event wins over the table.
    lan::TransferProgress event;
    // The table entry below is pending with progress 0, and a waiting transfer shows no percent.
    // Getting 42 therefore takes both the event's state and its progress, not the number alone.
    event.state = TransferState::inProgress;
    event.progress = 0.42;
    event.totalSize = 1000;
    EXPECT_EQ(
        RingTransfer::byDevice({transfer("t1", "p", TransferState::pending)}, {{"t1", event}}).value("p").percent, 42);
}

TEST(RingTransfer, TransfersCompareWithoutOrder)
{
    const RingTransfer moving{.percent = 10};
    const RingTransfer waiting{.phase = ActivePhase::waiting};
    // The same two entries go in in opposite order. QHash promises no iteration order, so equality
    // and qHash must not depend on the order in which entries are visited.
    QHash<QString, RingTransfer> ab, ba;
    ab.insert("a", moving);
    ab.insert("b", waiting);
    ba.insert("b", waiting);
    ba.insert("a", moving);
    EXPECT_EQ(RingTransfers(ab), RingTransfers(ba));
    EXPECT_EQ(qHash(RingTransfers(ab)), qHash(RingTransfers(ba)));
    EXPECT_NE(RingTransfers(ab), RingTransfers({{"a", moving}}));
    EXPECT_NE(RingTransfers(ab), RingTransfers({{"a", RingTransfer{.percent = 11}}, {"b", waiting}}));
    EXPECT_TRUE(RingTransfers(ab).anyMoving());
    EXPECT_FALSE(RingTransfers({{"b", waiting}}).anyMoving());
    EXPECT_EQ(RingTransfers(ab).of("b"), waiting);
    EXPECT_FALSE(RingTransfers(ab).of("c"));
}

TEST(RingTransfer, HolderNotifiesOnlyOnAVisibleChange)
{
    test::FakeTransferService service;
    // An hour between refreshes keeps the timer out of the test, so the fetches that publish()
    // waits for come from its own signal.
    transfer::TransferNotifier transfers(service, {.refreshInterval = std::chrono::hours(1)});
    test::drainEvents(); // the holder subscribes once the event loop runs
    RingTransfersHolder holder(transfers);
    int changed = 0;
    QObject::connect(&holder, &RingTransfersHolder::changed, [&] { ++changed; });
    const auto publish = [&](double progress) {
        service.activeTransfers = {transfer("t1", "p", TransferState::inProgress, progress)};
        const auto before = service.transferCallLines("getActiveTransfers").size();
        Q_EMIT service.activeTransfersChanged();
        // On failure ASSERT_TRUE returns from this lambda, not from the test, which is why the
        // lambda has to return void.
        ASSERT_TRUE(
            test::pumpUntil([&] { return service.transferCallLines("getActiveTransfers").size() > before; }, 2000));
        // A recorded call shows that the table was asked for, not that the answer has reached the
        // holder; draining the event loop delivers it.
        test::drainEvents();
    };
    publish(0.42);
    ASSERT_EQ(changed, 1);
    EXPECT_EQ(holder.value().of("p")->percent, 42);
    // 0.425 floors to 42, the percent already shown, so the holder stays silent. 0.43 gives 43 and
    // a second signal.
    publish(0.425);
    EXPECT_EQ(changed, 1);
    publish(0.43);
    EXPECT_EQ(changed, 2);
}

TEST(VisibleRing, HidesUnpairedDevicesAndTheirSelection)
{
    DeviceRingState state;
    // The two discovered devices stand apart, in first and third place, so the filtered list also
    // shows that the others keep their order. Offline, transferring and sharing devices pass the
    // filter along with paired ones.
    state.devices = {device("d1", DeviceStatus::discovered), device("p", DeviceStatus::paired),
        device("d2", DeviceStatus::discovered), device("o", DeviceStatus::offline),
        device("t", DeviceStatus::transferring), device("s", DeviceStatus::sharing)};
    state.isScanning = true;
    const auto ids = [](const DeviceRingState& s) {
        QStringList out;
        for (const auto& d : s.devices)
            out << d.id;
        return out;
    };

    struct Case {
        std::optional<QString> selected;
        bool showUnpaired;
        QStringList devices;
        std::optional<QString> visibleSelection;
    };
    const QStringList all{"d1", "p", "d2", "o", "t", "s"};
    const QStringList paired{"p", "o", "t", "s"};
    for (const Case& c : {Case{"d1", true, all, "d1"}, Case{"d1", false, paired, std::nullopt},
             Case{"p", false, paired, "p"}, Case{std::nullopt, false, paired, std::nullopt}}) {
        SCOPED_TRACE(c.selected.value_or("none").toStdString() + (c.showUnpaired ? " shown" : " hidden"));
        DeviceRingState s = state;
        // The copy in selectedDevice is marked discovered even for "p", which the list holds as
        // paired. That "p" stays selected with the filter on shows that the selection is judged by
        // the device's entry in the list, not by the status in the copy.
        if (c.selected)
            s.selectedDevice = device(*c.selected, DeviceStatus::discovered);
        const auto visible = visibleRing(s, c.showUnpaired);
        EXPECT_EQ(ids(visible), c.devices);
        EXPECT_EQ(
            visible.selectedDevice ? std::optional(visible.selectedDevice->id) : std::nullopt, c.visibleSelection);
        EXPECT_TRUE(visible.isScanning);
    }
}

usb::UsbDeviceInfo usbDevice(QString vendor, QString product, std::optional<QString> serial, qint64 pid)
{
    return usb::UsbDeviceInfo{
        .vendorName = vendor, .productName = product, .serialNumber = serial, .vendorId = 0x18D1, .productId = pid};
}

TEST(CableRing, BusKeyPrefersTheSerialNumber)
{
    EXPECT_EQ(cableBusKey(usbDevice("G", "P", "ABC", 0x4EE7)), "serial:ABC");
    // An empty serial counts as none. The key then falls back to vendor and product id in
    // upper-case hex, so two phones with the same ids and no serials would share a key.
    EXPECT_EQ(cableBusKey(usbDevice("G", "P", "", 0x4EE7)), "18D1:4EE7");
    EXPECT_EQ(cableBusKey(usbDevice("G", "P", std::nullopt, 0x4EE7)), "18D1:4EE7");
}

TEST(CableRing, OnlyANameMatchClaimsAPhone)
{
    const auto pixel = usbDevice("Google", "Pixel 8", "ABC", 0x4EE7);
    const auto galaxy = usbDevice("Acme", "Android Handset", "", 0x6860);
    const usb::CableDevice pixelCable{.serial = "ABC", .usb = pixel, .state = usb::CableDeviceState::ready};
    const usb::CableDevice galaxyCable{.usb = galaxy, .state = usb::CableDeviceState::debuggingOff};
    // This phone has no USB record, so there is no product name to compare with a peer, and it
    // stays in the result with or without peers.
    const usb::CableDevice bridgeOnly{.serial = "emulator-5554", .state = usb::CableDeviceState::ready};
    const QList<usb::CableDevice> cables{pixelCable, galaxyCable, bridgeOnly};

    auto pixelPeer = device("peer-1", DeviceStatus::paired);
    pixelPeer.name = "Pixel 8";
    pixelPeer.deviceType = lan::DeviceType::phone;
    auto hintPeer = device("peer-2", DeviceStatus::discovered);
    hintPeer.name = "Tab";
    hintPeer.deviceType = lan::DeviceType::tablet;
    hintPeer.os = lan::DeviceOS::android;
    // Pins the precondition: this peer matches just by its operating system. If the matcher came
    // to rate it higher, the check below would no longer test that a weak match leaves a phone
    // unclaimed.
    ASSERT_EQ(usb::matchUsbDevice(hintPeer, {pixel, galaxy}).strength, usb::UsbMatchStrength::osHint);

    const auto ids = [](const QList<usb::CableDevice>& list) {
        QStringList out;
        for (const auto& c : list)
            out << c.id();
        return out;
    };
    // "Pixel 8" equals the product name, so its cable entry drops out. The Android hint claims
    // nothing, and the remaining entries keep the order of cables.
    EXPECT_EQ(ids(cableOnlyDevices({pixel, galaxy}, cables, {pixelPeer, hintPeer})),
        (QStringList{galaxyCable.id(), bridgeOnly.id()}));
    EXPECT_EQ(ids(cableOnlyDevices({pixel, galaxy}, cables, {})), ids(cables));
    // Both phones are on the bus but neither is passed as a cable device: bus records serve the
    // matching and add no entries of their own.
    EXPECT_EQ(ids(cableOnlyDevices({pixel, galaxy}, {bridgeOnly}, {pixelPeer})), QStringList{bridgeOnly.id()});
    EXPECT_TRUE(cableOnlyDevices({pixel}, {}, {pixelPeer}).isEmpty());
}

TEST(RingViewOptions, DefaultsThenStoredValuesThenSavedChanges)
{
    test::MemoryPreferenceStore store;
    {
        RingViewOptionsNotifier options(store);
        EXPECT_EQ(options.options(), RingViewOptions{});
        test::drainEvents();
        EXPECT_EQ(options.options(), (RingViewOptions{.showGrid = false, .showUnpaired = true}));
        EXPECT_FALSE(store.contains("ring_show_grid"));

        // The state changes before the save.
        QObject::connect(&options, &RingViewOptionsNotifier::optionsChanged,
            [&] { EXPECT_FALSE(store.getBool("ring_show_grid").value_or(false)); });
        options.setShowGrid(true);
        EXPECT_TRUE(options.options().showGrid);
        // The value is already saved when setShowGrid() returns: the signal fires first, then the
        // store is written, with no event loop in between.
        EXPECT_EQ(store.getBool("ring_show_grid"), true);
    }
    // Written straight to the store. Both stored values now differ from the defaults, so each has
    // to be read for the last comparison to hold.
    store.setBool("ring_show_unpaired", false);
    RingViewOptionsNotifier reloaded(store);
    // Still the defaults although the store holds other values: loading waits for the event loop,
    // so a caller that reads options() right after construction gets the defaults.
    EXPECT_EQ(reloaded.options(), RingViewOptions{});
    test::drainEvents();
    EXPECT_EQ(reloaded.options(), (RingViewOptions{.showGrid = true, .showUnpaired = false}));

    // Disposed before loading: nothing arrives (and nothing crashes).
    auto gone = std::make_unique<RingViewOptionsNotifier>(store);
    gone.reset();
    test::drainEvents();
}

} // namespace
} // namespace tavelo::ring
