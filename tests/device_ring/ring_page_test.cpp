// The ring page's controller and the add-by-address dialog's state over the real holders and the recording fake
// service: the nodes at zoom 2, the drop and drag rules, the unpaired switch, the paste rule and the panel's kind;
// what a typed address starts, what a look that finds nothing says, and a late answer dropped.
#include "app_localizations.h"
#include "features/device_ring/ui/add_by_address.h"
#include "qt_printers.h"
#include "ring_fixture.h"

#include <gtest/gtest.h>

namespace tavelo::ring {
namespace {

using lan::DeviceStatus;
using tavelo::test::drainEvents;
using test::device;
using test::RingFixture;

// f is declared first, so it is built before the page and destroyed after it; the page takes no
// arguments and finds the fixture's holders by itself. At 800 × 600 the centre is (400, 300) and
// the shorter side, 600, sets the orbit: 0.42 · 600 = 252.
class RingPageTest : public ::testing::Test {
protected:
    RingFixture f;
    DeviceRingPage page;

    void SetUp() override
    {
        page.setWidth(800);
        page.setHeight(600);
    }
    QVariantMap node(const QString& id) { return page.devices()->get(page.devices()->indexOf(id)); }
    QStringList sent() const { return f.app.service.transferCallLines(QStringLiteral("sendFiles")); }
};

TEST_F(RingPageTest, OpeningStartsDiscoveryAndTheCountdown)
{
    f.app.service.discovering = true; // already running: the countdown starts again at 15 all the same
    page.opened();
    drainEvents();
    EXPECT_EQ(f.app.service.transferCallLines(QStringLiteral("startDiscovery")).size(), 1);
    EXPECT_TRUE(page.scanning());
    EXPECT_EQ(page.statusText(), "Scanning, 15 s");
    EXPECT_TRUE(page.statusBusy());
}

TEST_F(RingPageTest, NodesKeepTheirScreenPlaceAndSizeAcrossZoom)
{
    f.publish({device("a", DeviceStatus::paired), device("b", DeviceStatus::discovered)});
    // At zoom 1 the first device sits at the top of the orbit: (400, 300 − 0.42 · 600).
    EXPECT_DOUBLE_EQ(node("a").value("x").toDouble(), 400);
    EXPECT_DOUBLE_EQ(node("a").value("y").toDouble(), 300 - 0.42 * 600);

    // Zoom 2 about the centre: the node's screen place moves out by two, the painter's insets halve.
    page.setView(QTransform::fromTranslate(-400, -300).scale(2, 2));
    EXPECT_EQ(page.zoomLabelText(), "200 %");
    EXPECT_DOUBLE_EQ(node("a").value("x").toDouble(), 400);
    // The view maps y to 2y − 300, so the canvas y of 48 lands at −204, above the page's top edge.
    // x stays at 2 · 400 − 400 = 400.
    EXPECT_DOUBLE_EQ(node("a").value("y").toDouble(), 2 * (300 - 0.42 * 600) - 300);
    const RingSceneInput input = page.sceneInput();
    // The painter works in canvas units under the view's matrix, so lengths that keep their screen
    // size are divided by the zoom: 30 / 2 = 15 for the spokes, 25 / 2 = 12.5 for the cables, 28 /
    // 2 = 14 for the hub. Without this they would double on screen.
    EXPECT_DOUBLE_EQ(input.spokeInset, 15);
    EXPECT_DOUBLE_EQ(input.cableInset, 12.5);
    EXPECT_DOUBLE_EQ(input.hubRadius, 14);
    EXPECT_EQ(input.hubLabelRect, QRectF(QPointF(-30, 13), QPointF(30, 33.6)));
    page.resetView();
    EXPECT_EQ(page.zoomLabelText(), "");
}

TEST_F(RingPageTest, WheelZoomsAboutThePointer)
{
    // Four notches of 120 take the zoom from 1 to 1.2. For the pointer's place to map to itself
    // the view must also shift: 1.2 · 100 − 20 = 100.
    EXPECT_TRUE(page.wheel(QPointF(100, 100), QPointF(0, 120 * 4), QPointF()));
    EXPECT_DOUBLE_EQ(page.zoom(), 1.2);
    EXPECT_EQ(page.view().map(QPointF(100, 100)), QPointF(100, 100));
    EXPECT_EQ(page.zoomLabelText(), "120 %");
}

TEST_F(RingPageTest, FileDropsGoToTheSelectedDeviceWhateverItsStatus)
{
    // Device a is offline and b is paired. The drop still goes to a, since the selection alone
    // picks the target.
    f.publish({device("a", DeviceStatus::offline), device("b", DeviceStatus::paired)});
    const QVariantList folder{QUrl::fromLocalFile(QStringLiteral("/home/ann/Photos"))};
    EXPECT_FALSE(page.dropFiles(folder)); // nothing selected: nothing sent
    EXPECT_TRUE(sent().isEmpty());

    page.tapDevice("a");
    EXPECT_FALSE(page.dropFiles({QStringLiteral("https://example.com/x")})); // no local path
    EXPECT_TRUE(page.dropFiles(folder));
    drainEvents();
    EXPECT_EQ(sent(), QStringList{"sendFiles a /home/ann/Photos"});
}

TEST_F(RingPageTest, AnInAppDragSendsWithoutSelecting)
{
    f.publish({device("a", DeviceStatus::paired), device("b", DeviceStatus::paired)});
    page.tapDevice("a");
    page.sendFiles("b", {QStringLiteral("/tmp/x.txt"), QStringLiteral("/tmp/y.txt")});
    drainEvents();
    EXPECT_EQ(sent(), QStringList{"sendFiles b /tmp/x.txt /tmp/y.txt"});
    EXPECT_EQ(page.deviceId(), "a");
}

TEST_F(RingPageTest, AFailedSendIsRecordedAsTheRingsError)
{
    f.publish({device("a", DeviceStatus::paired)});
    // The fake makes calls fail by method name; the text given here comes back in the ring's error
    // behind the prefix "Send failed: ".
    f.app.service.failures.insert(QStringLiteral("sendFiles"), QStringLiteral("Bad state: peer gone"));
    page.sendFiles("a", {QStringLiteral("/tmp/x.txt")});
    drainEvents();
    EXPECT_EQ(f.ring.state().errorMessage, "Send failed: Bad state: peer gone");
}

TEST_F(RingPageTest, UntickingUnpairedClearsADiscoveredSelectionForGood)
{
    f.publish({device("a", DeviceStatus::discovered), device("b", DeviceStatus::paired)});
    page.tapDevice("a");
    EXPECT_EQ(page.panelKind(), "device");
    page.setShowUnpaired(false);
    EXPECT_EQ(page.panelKind(), "");
    // The selection is cleared in the ring's state itself, whereas visibleRing just leaves it out
    // of the value it returns. That is why showing unpaired devices again does not bring it back.
    EXPECT_EQ(f.ring.state().selectedDevice, std::nullopt);
    EXPECT_EQ(page.countText(), "1 device");
    page.setShowUnpaired(true);
    EXPECT_EQ(page.panelKind(), ""); // not back
    EXPECT_EQ(page.countText(), "2 devices");

    // A paired selection stays.
    page.tapDevice("b");
    page.setShowUnpaired(false);
    EXPECT_EQ(page.deviceId(), "b");
}

TEST_F(RingPageTest, PanelsFollowTapsAndPhones)
{
    f.phones({"R5CT"});
    f.publish({device("a", DeviceStatus::paired)});
    drainEvents();
    ASSERT_EQ(page.cables()->count(), 1);
    const QString phone = page.cables()->value(0, "id").toString();
    EXPECT_EQ(page.panelKind(), "local");
    EXPECT_EQ(page.selectedName(), "Studio");
    page.tapCable(phone);
    EXPECT_EQ(page.panelKind(), "cable");
    EXPECT_EQ(page.cableId(), phone);
    page.tapDevice("a");
    EXPECT_EQ(page.panelKind(), "device");
    page.closePanel();
    // Closed is a state of its own: the empty kind, not a return to the local panel shown at the
    // start. A tap on the centre brings that one back.
    EXPECT_EQ(page.panelKind(), "");
    EXPECT_EQ(f.ring.state().selectedDevice, std::nullopt);
    page.tapCentre();
    EXPECT_EQ(page.panelKind(), "local");
    page.closePanel();
    EXPECT_EQ(page.panelKind(), "");
}

TEST_F(RingPageTest, PasteOnlyForPairedOrSharingAndNonEmptyText)
{
    QString clipboard = QStringLiteral("hello");
    // The reader holds clipboard by reference, so a later change to the variable is what the next
    // pasteText() sees.
    page.setClipboardReader([&] { return clipboard; });
    f.publish(
        {device("p", DeviceStatus::paired), device("d", DeviceStatus::discovered), device("o", DeviceStatus::offline)});
    EXPECT_EQ(page.pasteText(), ""); // no selection
    page.tapDevice("p");
    EXPECT_EQ(page.pasteText(), "hello");
    EXPECT_EQ(page.selectedDeviceMap().value("id"), "p");
    clipboard.clear();
    EXPECT_EQ(page.pasteText(), "");
    // Filled again, so that an empty result below can come from the device's status alone.
    clipboard = QStringLiteral("hello");
    for (const char* id : {"d", "o"}) {
        page.tapDevice(id);
        EXPECT_EQ(page.pasteText(), "") << id;
    }
}

TEST_F(RingPageTest, EmptyRingTextsFollowTheScan)
{
    EXPECT_EQ(page.emptyText(), "No devices nearby");
    page.opened();
    drainEvents();
    EXPECT_EQ(page.emptyText(), "Looking for devices");
    f.publish({device("a", DeviceStatus::paired)});
    EXPECT_EQ(page.emptyText(), "");
}

TEST_F(RingPageTest, PeerNamesStayPlainInNodesAndTheDropText)
{
    f.publish({device("a", DeviceStatus::paired, QStringLiteral("<b>Ann</b>"))});
    page.tapDevice("a");
    // The name passes through unchanged, neither escaped nor stripped, so a view that took it for
    // rich text would show Ann in bold.
    EXPECT_EQ(node("a").value("name"), "<b>Ann</b>");
    EXPECT_EQ(page.selectedName(), "<b>Ann</b>");
}

// The model, like the page, is built without arguments and reaches the fixture's holders by
// itself. looks() gives the recorded searches with the text that was really asked for, which shows
// both refusals and trimming.
class AddByAddressTest : public ::testing::Test {
protected:
    RingFixture f;
    QStringList looks() const { return f.app.service.transferCallLines(QStringLiteral("findDeviceAt")); }
};

TEST_F(AddByAddressTest, InvalidTextIsRefusedWithoutASearch)
{
    AddByAddressModel model;
    // Nothing, blanks, one character more than the 253 a host name may have, an octet above 255,
    // and an underscore, which host names do not allow. The bad octet must not slip through as a
    // host name, though its characters would pass as one.
    const QString invalid[] = {
        QString(), QStringLiteral("   "), QString(254, u'a'), QStringLiteral("192.168.1.256"), QStringLiteral("my_pc")};
    for (const QString& text : invalid) {
        model.find(text);
        EXPECT_EQ(model.error(), "Type an IPv4 address, such as 192.168.1.20, or a host name") << qPrintable(text);
        EXPECT_FALSE(model.busy()) << qPrintable(text);
    }
    EXPECT_TRUE(looks().isEmpty());
}

TEST_F(AddByAddressTest, AValidAddressSearchesAndAFoundDeviceIsSelected)
{
    // A held call stays open until the test resolves it, which makes the busy time observable.
    f.app.service.held = {QStringLiteral("findDeviceAt")};
    auto peer = device("b", DeviceStatus::discovered, QStringLiteral("Bea"));
    f.app.service.addressProbes.insert(QStringLiteral("192.168.1.20"),
        lan::AddressProbe{.address = QStringLiteral("192.168.1.20"), .device = peer, .sameSubnet = true});
    for (const QString& text : {QStringLiteral(" 192.168.1.20 "), QStringLiteral("my-pc.local")}) {
        AddByAddressModel model;
        model.find(text);
        EXPECT_TRUE(model.busy()) << qPrintable(text);
        EXPECT_EQ(model.error(), "") << qPrintable(text);
        // Ignored while busy: looks() below has one line per text. The blanks around the first
        // address are gone by then. Each model goes out of scope with its look still open.
        model.find(text); // Find is disabled while looking
    }
    EXPECT_EQ(looks(), (QStringList{"findDeviceAt 192.168.1.20", "findDeviceAt my-pc.local"}));

    // The first model is gone: its answer is dropped, nothing is selected.
    f.app.service.pendingCall(QStringLiteral("findDeviceAt"))->resolve();
    // The answer just resolved carries device b, so the empty selection shows that it was dropped
    // and not that nothing was found.
    EXPECT_EQ(f.ring.state().selectedDevice, std::nullopt);

    AddByAddressModel model;
    bool closed = false;
    QObject::connect(&model, &AddByAddressModel::found, [&] { closed = true; });
    model.find(QStringLiteral("192.168.1.20"));
    // pendingCall() gives the oldest open call, so the orphaned look has to be resolved before the
    // new one's turn comes.
    f.app.service.pendingCall(QStringLiteral("findDeviceAt"))->resolve(); // my-pc.local, its model gone
    f.app.service.pendingCall(QStringLiteral("findDeviceAt"))->resolve();
    EXPECT_TRUE(closed);
    ASSERT_TRUE(f.ring.state().selectedDevice);
    EXPECT_EQ(f.ring.state().selectedDevice->id, "b");
}

TEST_F(AddByAddressTest, NothingFoundExplainsWhy)
{
    const auto english = l10n::lookupAppLocalizations(QStringLiteral("en"));
    const lan::AddressProbe unresolved{};
    const lan::AddressProbe silentHere{.address = QStringLiteral("192.168.1.20"), .sameSubnet = true};
    const lan::AddressProbe silentElsewhere{
        .address = QStringLiteral("10.9.0.7"), .sameSubnet = false, .localAddress = QStringLiteral("192.168.1.5")};
    // Three reasons in turn: no address means the name did not resolve; an address without a
    // device means nothing answered; a different subnet adds a second line, which also names the
    // local address.
    EXPECT_EQ(addByAddressError("my-pc.local", unresolved, *english), "my-pc.local could not be found on the network");
    EXPECT_EQ(addByAddressError("192.168.1.20", silentHere, *english),
        "No Tavelo Transfer answered at 192.168.1.20. Check that it is open on that device.");
    EXPECT_EQ(addByAddressError("10.9.0.7", silentElsewhere, *english),
        "No Tavelo Transfer answered at 10.9.0.7. Check that it is open on that device.\n"
        "10.9.0.7 is on another network than this device (192.168.1.5): a router between the two may block it.");

    // Through the model: the error replaces busy, and a new look clears it.
    f.app.service.addressProbes.insert(QStringLiteral("10.9.0.7"), silentElsewhere);
    AddByAddressModel model;
    // findDeviceAt is not held here, so the answer arrives within find() and no events need
    // draining.
    model.find(QStringLiteral("10.9.0.7"));
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(model.error().count(u'\n'), 1);
    f.app.service.held = {QStringLiteral("findDeviceAt")};
    model.find(QStringLiteral("10.9.0.7"));
    EXPECT_EQ(model.error(), "");
    EXPECT_TRUE(model.busy());
    // Completes the held look while the model still exists.
    f.app.service.pendingCall(QStringLiteral("findDeviceAt"))->resolve();
}

} // namespace
} // namespace tavelo::ring
