// The ring page's rules without a screen: the toolbar's status rows and their order, the zoom label, the wheel's
// zoom about the pointer, the node boxes, what the nodes show, the taps and the panel they leave, and the paste rule.
#include "app_localizations.h"
#include "features/device_ring/device_ring_painter.h"
#include "features/device_ring/device_ring_view.h"
#include "qt_printers.h"
#include "ring_test_values.h"

#include <gtest/gtest.h>

namespace tavelo::ring {
namespace {

using lan::DeviceStatus;
using tavelo::test::device;
using StatusKind = RingToolbarStatus::Kind;

// Gives the tests one shared set of English texts. The lookup runs on the first call, and its
// result lives in a function-local static, so the returned reference stays valid in every later
// test.
const l10n::AppLocalizations& english()
{
    static const auto texts = l10n::lookupAppLocalizations(QStringLiteral("en"));
    return *texts;
}

// The flags of one case often fit several rows, so the expected kind also proves which row wins.
// The table isn't in order of precedence: with `listening` false, "Stopped" beats both the
// everyone window and paired only, although its case comes fourth.
TEST(RingToolbar, FirstFittingRowWins)
{
    // The row text shows only the time of this moment, so the date doesn't appear in the expected
    // "Visible until 14:30".
    const QDateTime until(QDate(2026, 3, 5), QTime(14, 30));
    struct Case {
        const char* what;
        bool scanning;
        bool listening;
        bool windowOpen;
        bool pairedOnly;
        StatusKind kind;
        const char* text;
        bool green;
    };
    const Case cases[] = {
        {"a scan beats the everyone window", true, true, true, true, StatusKind::scanning, "Scanning, 12 s", false},
        {"the window beats paired only", false, true, true, true, StatusKind::visibleUntil, "Visible until 14:30",
            true},
        {"paired only", false, true, false, true, StatusKind::pairedOnly, "Paired devices only", false},
        {"not listening", false, false, true, true, StatusKind::stopped, "Stopped", false},
        {"visible", false, true, false, false, StatusKind::visible, "Visible", true},
    };
    for (const Case& c : cases) {
        DeviceRingState state;
        state.isScanning = c.scanning;
        // Set in every case, though only the scanning text may show it; the other expected texts
        // would fail if the countdown leaked into them.
        state.scanSecondsRemaining = 12;
        state.isListening = c.listening;
        // The locale is passed in and fixed to British English, so the expected 24-hour "14:30"
        // doesn't depend on the settings of the machine running the test.
        const auto status = ringToolbarStatus(state, c.windowOpen ? std::optional(until) : std::nullopt, c.pairedOnly,
            english(), QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(status.kind, c.kind) << c.what;
        EXPECT_EQ(status.text, QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(status.busy, c.scanning) << c.what;
        EXPECT_EQ(status.dot == QColor::fromRgba(kVisibleGreen), c.green) << c.what;
        // Comparing an empty optional with a colour gives false, so the line above would also
        // accept a dot in some other colour. This one requires that rows which aren't green have
        // no dot at all.
        EXPECT_EQ(status.dot.has_value(), c.green) << c.what;
    }
}

// Within about one percent of 1.0 the label is empty, so tiny leftovers of zooming don't show as
// "101 %" or "99 %". Beyond that the percentage is rounded: 1.014 gives "101 %". The compact limit
// is exclusive, so a width of exactly 700 still gets the full toolbar.
TEST(RingToolbar, ZoomLabelAndCompactWidth)
{
    EXPECT_EQ(zoomLabel(1.0), "");
    EXPECT_EQ(zoomLabel(1.009), "");
    EXPECT_EQ(zoomLabel(0.991), "");
    EXPECT_EQ(zoomLabel(1.2), "120 %");
    EXPECT_EQ(zoomLabel(1.5), "150 %");
    EXPECT_EQ(zoomLabel(0.5), "50 %");
    EXPECT_EQ(zoomLabel(1.014), "101 %");
    EXPECT_TRUE(isCompactToolbar(699.5));
    EXPECT_FALSE(isCompactToolbar(700));
}

// The factor is 1 - dy / 500, with dy first limited to ±100: -50 gives 1.1 and +100 gives 0.8. The
// product is then clamped to 0.5 to 3.0, so 2.9 × 1.2 = 3.48 ends at 3.0.
TEST(RingWheel, StepsAreLimitedToTwentyPercentAndClampedToTheRange)
{
    const QPointF pointer(200, 150);
    struct Case {
        double scale;
        double dy;
        // Empty means that the wheel leaves the view as it is: the scale already stands at its
        // limit, or the step is too small, as with dy = -0.1, which would only reach 1.0002.
        std::optional<double> expected;
    };
    const Case cases[] = {
        {1.0, -400, 1.2}, // beyond −100 counts as −100
        {1.0, +400, 0.8}, {1.0, -100, 1.2}, {1.0, -50, 1.1}, {3.0, -100, std::nullopt}, // no further in
        {2.9, -100, 3.0}, {0.5, +100, std::nullopt}, // no further out
        {1.0, -0.1, std::nullopt}, // a change below 0.001
    };
    for (const Case& c : cases) {
        const auto next = wheelZoom(QTransform::fromScale(c.scale, c.scale), pointer, c.dy);
        // Checks that both sides agree on whether there is a new view, before either optional is
        // dereferenced below.
        ASSERT_EQ(next.has_value(), c.expected.has_value()) << c.scale << " " << c.dy;
        if (next) {
            EXPECT_NEAR(next->m11(), *c.expected, 1e-12) << c.scale << " " << c.dy;
        }
    }
}

TEST(RingWheel, ThePointUnderThePointerStays)
{
    // A panned and zoomed view: the content point under the pointer before is under it after.
    const QTransform view = QTransform::fromTranslate(-35, 60).scale(1.5, 1.5);
    const QPointF pointer(310, 95);
    // Mapping the pointer back through the view gives (345 / 1.5, 35 / 1.5), about (230, 23.33).
    // At scale 1.8 that point lands on (310, 95) again only if the translation moves from (-35,
    // 60) to (-104, 53).
    const QPointF content = view.inverted().map(pointer);
    const auto next = wheelZoom(view, pointer, -100);
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->m11(), 1.8, 1e-12);
    EXPECT_NEAR(next->m22(), 1.8, 1e-12);
    const QPointF back = next->map(content);
    EXPECT_NEAR(back.x(), pointer.x(), 1e-9);
    EXPECT_NEAR(back.y(), pointer.y(), 1e-9);
}

// Wheel angles are scaled by 100 / 120 and change sign, so one notch of 120 becomes exactly the
// largest step `wheelZoom` accepts. Pixel deltas only change sign.
TEST(RingWheel, NotchesAndTouchpadPixels)
{
    EXPECT_EQ(wheelDeltaY(QPointF(0, 120), QPointF()), -100); // one notch up: zoom in
    EXPECT_EQ(wheelDeltaY(QPointF(0, -240), QPointF()), 200);
    EXPECT_EQ(wheelDeltaY(QPointF(0, 120), QPointF(0, 7)), -7); // the touchpad's pixels win
}

// The anchor lies 60 right of and 40 below the box's top left corner: halfway across the width of
// 120, but above the middle of the height of 110.
TEST(RingNodes, BoxesHangFromTheirAnchor)
{
    EXPECT_EQ(nodeBox(QPointF(300, 200)), QRectF(240, 160, 120, 110));
    EXPECT_EQ(nodeBox(QPointF(300, 200)).topLeft() + kNodeAnchor, QPointF(300, 200));
}

TEST(RingNodes, ARunningTransferDecidesStatusAndProgress)
{
    // Keyed by device id, which is how the devices below find their transfer. The stored progress
    // is in percent, while `nodeProgress` returns a fraction, so 42 becomes 0.42.
    const RingTransfers transfers(QHash<QString, RingTransfer>{
        {QStringLiteral("moving"), RingTransfer{transfer::ActivePhase::moving, lan::TransferDirection::send, 42}},
        {QStringLiteral("waiting"), RingTransfer{transfer::ActivePhase::waiting, lan::TransferDirection::send, 0}},
    });
    const auto moving = device(QStringLiteral("moving"), DeviceStatus::paired);
    const auto waiting = device(QStringLiteral("waiting"), DeviceStatus::discovered);
    const auto idle = device(QStringLiteral("idle"), DeviceStatus::offline);
    EXPECT_EQ(effectiveStatus(moving, transfers), DeviceStatus::transferring);
    EXPECT_EQ(effectiveStatus(waiting, transfers), DeviceStatus::transferring);
    EXPECT_EQ(effectiveStatus(idle, transfers), DeviceStatus::offline);
    EXPECT_EQ(nodeProgress(moving, transfers), 0.42);
    // A waiting transfer has a stored progress of 0, yet the result is empty rather than 0.0, so
    // callers can tell "not started" from "at zero percent".
    EXPECT_EQ(nodeProgress(waiting, transfers), std::nullopt);
    EXPECT_EQ(nodeProgress(idle, transfers), std::nullopt);
}

TEST(RingNodes, CableBadgeFromTheMatchOrTheDevicesOwnFlag)
{
    // The flag alone is enough for the badge: the first check below passes with the USB features
    // off and an empty bus.
    auto tethered = device(QStringLiteral("a"), DeviceStatus::paired);
    tethered.usbTethered = true;
    // `device()` also uses the id as the name, so this phone is called "Pixel 8", like the entry
    // on the bus.
    auto phone = device(QStringLiteral("Pixel 8"), DeviceStatus::paired);
    phone.deviceType = lan::DeviceType::phone;
    const QList<usb::UsbDeviceInfo> bus{
        usb::UsbDeviceInfo{"Google", "Pixel 8", QStringLiteral("1A2B"), 0x18D1, 0x4EE7}};
    EXPECT_TRUE(cableAttached(tethered, false, {}));
    EXPECT_FALSE(cableAttached(device(QStringLiteral("b"), DeviceStatus::paired), false, {}));
    // Without the USB features the bus is not looked at.
    EXPECT_FALSE(cableAttached(phone, false, bus));
    EXPECT_TRUE(cableAttached(phone, true, bus));
    EXPECT_FALSE(cableAttached(phone, true, {}));
}

// Each tap function returns a new `RingSelection` instead of changing the one passed in, so the
// result must be assigned back. The selected device isn't part of it: `choosePanel` learns through
// its first argument whether there is one, and through its second whether the chosen phone is
// plugged in.
TEST(RingTaps, SelectionAndPanelFollowTheTaps)
{
    RingSelection s; // a fresh page: this computer's panel
    EXPECT_EQ(choosePanel(false, false, s), RingPanel::local);

    // The centre twice closes and reopens this computer's panel.
    s = tapCentre(s);
    EXPECT_EQ(choosePanel(false, false, s), RingPanel::none);
    s = tapCentre(s);
    EXPECT_EQ(choosePanel(false, false, s), RingPanel::local);

    // A device while this computer's panel is open closes it; the device's panel shows.
    s = tapDevice(s);
    EXPECT_FALSE(s.localPanelOpen);
    EXPECT_EQ(choosePanel(true, false, s), RingPanel::peer);
    EXPECT_EQ(choosePanel(false, false, s), RingPanel::none); // deselected elsewhere: no panel comes back

    // A phone, unplugged and plugged in again with the same id.
    usb::CableDevice phone{.serial = QStringLiteral("R5CT")};
    s = tapCable(s, phone.id());
    // `selectedCable` looks the remembered id up in the current list of phones, so the panel
    // follows what is plugged in now without the selection changing.
    EXPECT_EQ(choosePanel(false, selectedCable({phone}, s).has_value(), s), RingPanel::cable);
    EXPECT_EQ(choosePanel(false, selectedCable({}, s).has_value(), s), RingPanel::none);
    EXPECT_EQ(s.selectedCableId, phone.id()); // the id stays while the phone is away
    EXPECT_EQ(choosePanel(false, selectedCable({phone}, s).has_value(), s), RingPanel::cable);

    // A device's panel wins over a phone's.
    EXPECT_EQ(choosePanel(true, true, s), RingPanel::peer);
    // The centre drops the phone.
    EXPECT_EQ(tapCentre(s).selectedCableId, std::nullopt);
}

// No selection refuses the paste. The two loops together cover the five statuses these tests use,
// and a device whose own status is `transferring` is refused as well.
TEST(RingPaste, OnlyToAPairedOrSharingSelection)
{
    EXPECT_FALSE(acceptsPaste(std::nullopt));
    for (auto status : {DeviceStatus::paired, DeviceStatus::sharing})
        EXPECT_TRUE(acceptsPaste(device(QStringLiteral("x"), status)));
    for (auto status : {DeviceStatus::discovered, DeviceStatus::offline, DeviceStatus::transferring})
        EXPECT_FALSE(acceptsPaste(device(QStringLiteral("x"), status)));
}

// Both conditions must hold: permission to animate without a moving transfer isn't enough, nor is
// the reverse.
TEST(RingMotion, FlowRunsOnlyWhileAllowedAndMoving)
{
    EXPECT_TRUE(flowRuns(true, true));
    EXPECT_FALSE(flowRuns(false, true));
    EXPECT_FALSE(flowRuns(true, false));
}

// The expected strings are the exact English texts, so rewording one in the translations means
// changing it here too.
TEST(RingNodes, CableStatesHaveTheirTexts)
{
    using S = usb::CableDeviceState;
    EXPECT_EQ(cableStateLabel(S::ready, english()), "By cable");
    EXPECT_EQ(cableStateLabel(S::unauthorized, english()), "Needs approval");
    EXPECT_EQ(cableStateLabel(S::checking, english()), "Checking...");
    EXPECT_EQ(cableStateLabel(S::debuggingOff, english()), "USB debugging off");
    EXPECT_EQ(cableStateLabel(S::noPermissions, english()), "No permission (udev)");
    EXPECT_EQ(cableStateLabel(S::heldByAnotherProgram, english()), "Held by another program");
    EXPECT_EQ(cableStateLabel(S::lockedByOs, english()), "Change USB mode");
    EXPECT_EQ(cableStateLabel(S::unreachable, english()), "Not responding");
}

} // namespace
} // namespace tavelo::ring
