// The ring page drawn offscreen over the real holders and the recording fake service, in light and dark (PNGs in
// the test-artifact folder): the empty ring's two texts, every status with a send at 42 % and two phones, zoom 2,
// the compact toolbar; the animations held still at fixed phases. Pixel checks at points from the geometry.
#include "features/device_ring/device_ring_painter.h"
#include "features/device_ring/ui/device_ring_page.h"
#include "ring_fixture.h"
#include "screen_view.h"
#include "shell/drag_keys.h"
#include "theme/theme_controller.h"

#include <gtest/gtest.h>

#include <QQuickItem>

#include <cmath>
#include <numbers>

namespace tavelo::ring {
namespace {

using lan::DeviceStatus;
using tavelo::test::drainEvents;
using tavelo::test::ScreenView;
using test::device;
using test::RingFixture;

constexpr const char* kRingPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.DeviceRing
Rectangle {
    color: Theme.pageBackground
    DeviceRingView { id: view; objectName: "page"; anchors.fill: parent; animate: false }
    // A drag as the App's own rows give one (paths under our key), or as a file manager's (a URI list).
    Item {
        id: source
        objectName: "dragSource"
        width: 4; height: 4
        property var paths: []
        Drag.keys: [DragKeys.localPaths]
    }
    function hover(keys, paths, x, y) {
        source.Drag.keys = keys
        source.paths = paths
        const p = mapFromItem(view, x, y)
        source.x = p.x - 2
        source.y = p.y - 2
        source.Drag.hotSpot = Qt.point(2, 2)
        source.Drag.active = true
    }
    function drop() {
        const action = source.Drag.drop()
        source.Drag.active = false
        return action
    }
}
)";

class RingScreens : public ::testing::TestWithParam<bool> {
protected:
    RingFixture f;
    ScreenView screen;

    void SetUp() override { tavelo::test::AppProviders::setDark(GetParam()); }
    void TearDown() override { tavelo::test::AppProviders::setDark(false); }
    QString suffix() const { return GetParam() ? QStringLiteral("-dark") : QStringLiteral("-light"); }

    bool load(QSize size = {1100, 720})
    {
        if (!screen.load(kRingPage, size)) {
            ADD_FAILURE() << screen.errors().toStdString();
            return false;
        }
        drainEvents();
        return true;
    }
    QQuickItem* view() const { return screen.find("page"); }
    // A named item anywhere in the window (the nodes are a Repeater's, which findChild does not reach).
    QQuickItem* item(const QString& name) const
    {
        const auto found = screen.findItems(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    DeviceRingPage* page() const
    {
        return qobject_cast<DeviceRingPage*>(qvariant_cast<QObject*>(view()->property("page")));
    }
    QQuickItem* canvas() const { return screen.find("ringCanvas"); }
    QString text(const char* name) const
    {
        auto* found = item(QString::fromLatin1(name));
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    // The canvas's centre and the smaller side, in the canvas's coordinates.
    QPointF centre() const { return QPointF(canvas()->width() / 2, canvas()->height() / 2); }
    double side() const { return std::min(canvas()->width(), canvas()->height()); }
    // Whether any pixel within `radius` of a canvas point is near `colour`.
    bool colourNear(const QImage& image, QPointF at, const QColor& colour, int radius = 1, int tolerance = 24) const
    {
        for (int dx = -radius; dx <= radius; ++dx)
            for (int dy = -radius; dy <= radius; ++dy)
                if (ScreenView::near(ScreenView::pixelOf(image, *canvas(), at + QPointF(dx, dy)), colour, tolerance))
                    return true;
        return false;
    }
    void activeSend(const QString& deviceId, double progress)
    {
        f.app.service.activeTransfers = {lan::TransferStatus{.transferId = QStringLiteral("t1"),
            .senderId = deviceId,
            .senderName = deviceId,
            .direction = lan::TransferDirection::send,
            .files = {lan::FileEntry{.relativePath = QStringLiteral("a.bin"), .size = 1000}},
            .totalSize = 1000,
            .state = lan::TransferState::inProgress,
            .progress = progress,
            .speed = 100}};
        Q_EMIT f.app.service.activeTransfersChanged();
        drainEvents();
    }
};

TEST_P(RingScreens, EmptyRingSaysWhetherItIsStillLooking)
{
    ASSERT_TRUE(load());
    // The first frame started discovery and its countdown.
    EXPECT_EQ(f.app.service.transferCallLines(QStringLiteral("startDiscovery")).size(), 1);
    EXPECT_EQ(text("statusLabel"), "Scanning, 15 s");
    EXPECT_EQ(text("emptyTitle"), "Looking for devices");
    // This computer stands in the middle of the canvas.
    auto* local = screen.find("localNode");
    ASSERT_TRUE(local);
    EXPECT_EQ(QPointF(local->x(), local->y()), centre());
    EXPECT_TRUE(item("localDisc")->isVisible());
    view()->setProperty("ringPhaseValue", 0.3);
    screen.save(screen.grab(), "ring-empty-scanning" + suffix());

    f.ring.stopScan();
    drainEvents();
    EXPECT_EQ(text("statusLabel"), "Visible");
    EXPECT_EQ(text("emptyTitle"), "No devices nearby");
    EXPECT_EQ(text("emptyHint"), "Make sure other devices are on the same\nnetwork and have Tavelo Transfer running.");
    EXPECT_EQ(text("ringCount"), "0 devices");
    // This computer's panel is open on a fresh page (the plain one: no panel is registered).
    EXPECT_EQ(text("ringPanelName"), "Studio");
    screen.save(screen.grab(), "ring-empty" + suffix());
}

TEST_P(RingScreens, EveryStatusASendAndTwoPhones)
{
    f.phones({"R5CT0001", "R5CT0002"});
    ASSERT_TRUE(load());
    f.publish({device("paired", DeviceStatus::paired, "Ann's laptop"),
        device("found", DeviceStatus::discovered, "Guest PC", lan::DeviceType::desktop, lan::DeviceOS::windows),
        device("share", DeviceStatus::sharing, "Bea <b>phone</b>", lan::DeviceType::phone, lan::DeviceOS::android),
        device("away", DeviceStatus::offline, "Old tablet", lan::DeviceType::tablet, lan::DeviceOS::ipados),
        device("send", DeviceStatus::paired, "Studio Mac", lan::DeviceType::desktop, lan::DeviceOS::macos)});
    activeSend("send", 0.425);
    page()->tapDevice("paired");
    f.ring.stopScan();
    view()->setProperty("flowPhaseValue", 0.25);
    drainEvents();
    const QImage shot = screen.grab();
    screen.save(shot, "ring-statuses" + suffix());

    EXPECT_EQ(text("ringCount"), "5 devices");
    EXPECT_EQ(text("ringPanelName"), "Ann's laptop");
    auto* sendNode = item("deviceNode-send");
    ASSERT_TRUE(sendNode);
    EXPECT_EQ(sendNode->property("status").toString(), "transferring");
    EXPECT_EQ(sendNode->findChild<QQuickItem*>("deviceNodePercent")->property("text").toString(), "42%");
    EXPECT_EQ(item("deviceNode-share")->findChild<QQuickItem*>("deviceNodeName")->property("textFormat").toInt(),
        int(Qt::PlainText));

    // Nodes stand where the geometry puts them: device i of 5 on the orbit 0.42 d, phone j of 2 on 0.32 d.
    const QPointF c = centre();
    const double d = side();
    const QPointF paired = ring_geometry::devicePosition(c, 0, 5, 0.42 * d);
    EXPECT_NEAR(item("deviceNode-paired")->x() + 60, paired.x(), 0.01);
    EXPECT_NEAR(item("deviceNode-paired")->y() + 40, paired.y(), 0.01);
    const auto phones = page()->cables();
    ASSERT_EQ(phones->count(), 2);
    for (int j = 0; j < 2; ++j) {
        const QPointF p = ring_geometry::cablePosition(c, j, 2, 5, ring_geometry::kRingFraction * d);
        auto* node = item("cableNode-" + phones->value(j, "id").toString());
        ASSERT_TRUE(node);
        EXPECT_NEAR(node->x() + 60, p.x(), 0.01);
        EXPECT_NEAR(node->y() + 40, p.y(), 0.01);
    }

    // Pixels: a paired node's disc in the card tone above its glyph; the ring where no spoke runs; the send's
    // live spoke ends on the ring in a dot of the accent colour.
    const QColor card = f.app.tones.cardTone();
    EXPECT_TRUE(colourNear(shot, paired + QPointF(0, -20), card, 0, 4));
    const RingPalette palette = RingPalette::resolve(kit::ThemeController::instance()->primaryColor(), GetParam());
    const double r = ring_geometry::kRingFraction * d;
    const double between = -std::numbers::pi / 2 + 2 * std::numbers::pi * 0.5 / 5; // halfway between devices 0, 1
    EXPECT_TRUE(colourNear(shot, c + r * QPointF(std::cos(between), std::sin(between)), palette.ring));
    const QPointF send = ring_geometry::devicePosition(c, 4, 5, 0.42 * d);
    EXPECT_TRUE(colourNear(shot, c + (send - c) * (r / (0.42 * d)), palette.accent, 0, 12));
}

TEST_P(RingScreens, ZoomTwoKeepsNodeSizes)
{
    ASSERT_TRUE(load());
    f.publish({device("a", DeviceStatus::paired), device("b", DeviceStatus::discovered)});
    f.ring.stopScan();
    page()->tapCentre(); // no panel
    drainEvents();
    const double before = item("deviceNode-a")->width();
    const QPointF c = centre();
    page()->setView(QTransform::fromTranslate(-c.x(), -c.y()).scale(2, 2));
    drainEvents();
    EXPECT_EQ(item("deviceNode-a")->width(), before);
    EXPECT_EQ(screen.find("ringZoom")->property("text").toString(), "200 %");
    EXPECT_TRUE(screen.find("ringZoom")->isVisible());
    screen.save(screen.grab(), "ring-zoom2" + suffix());
}

TEST_P(RingScreens, CompactToolbarHidesTheCountAndLabels)
{
    ASSERT_TRUE(load({900, 600})); // 599 left beside the panel
    EXPECT_FALSE(screen.find("ringCount")->isVisible());
    EXPECT_TRUE(view()->property("compact").toBool());
    EXPECT_EQ(screen.find("ringScan")->property("text").toString(), "");
    screen.save(screen.grab(), "ring-compact" + suffix());
    page()->tapCentre(); // the panel closes: the toolbar has its width again
    drainEvents();
    EXPECT_FALSE(view()->property("compact").toBool());
    EXPECT_TRUE(screen.find("ringCount")->isVisible());
}

TEST_P(RingScreens, CheckBoxesKeepTheirLabelsInTheLongerLanguages)
{
    // A 900-px window leaves 663 px beside the sidebar: the check boxes keep their labels, unscaled.
    ASSERT_TRUE(load({663, 600}));
    page()->tapCentre(); // no panel
    f.ring.stopScan();
    drainEvents();
    for (const char* language : {"en", "de", "nl", "es"}) {
        f.app.texts.setLanguage(QString::fromLatin1(language));
        drainEvents();
        for (const char* check : {"ringGridCheckLabel", "ringUnpairedCheckLabel"}) {
            QQuickItem* label = item(QString::fromLatin1(check));
            ASSERT_TRUE(label) << check;
            EXPECT_TRUE(label->isVisible()) << language << " " << check;
        }
        EXPECT_DOUBLE_EQ(screen.find("ringToolbar")->property("actionsScale").toDouble(), 1.0) << language;
        screen.save(screen.grab(), QStringLiteral("ring-663-%1%2").arg(QLatin1String(language), suffix()));
    }
    f.app.texts.setLanguage(QStringLiteral("en"));
}

TEST_P(RingScreens, DragsAndDrops)
{
    ASSERT_TRUE(load());
    f.publish({device("a", DeviceStatus::paired), device("b", DeviceStatus::paired, "Bea <i>")});
    f.ring.stopScan();
    drainEvents();
    const auto hover = [&](const QStringList& keys, const QStringList& paths, QPointF at) {
        QMetaObject::invokeMethod(screen.root(), "hover", Q_ARG(QVariant, keys), Q_ARG(QVariant, paths),
            Q_ARG(QVariant, at.x()), Q_ARG(QVariant, at.y()));
        drainEvents();
    };
    const auto drop = [&] {
        QVariant action;
        QMetaObject::invokeMethod(screen.root(), "drop", Q_RETURN_ARG(QVariant, action));
        drainEvents();
    };

    // A file manager's drag over the page without a selection: the hint, and the drop sends nothing.
    hover({"text/uri-list"}, {}, QPointF(200, 300));
    EXPECT_TRUE(screen.find("ringDropCard")->isVisible());
    EXPECT_EQ(text("ringDropText"), "Select a device first, then drop files");
    screen.save(screen.grab(), "ring-drop-hint" + suffix());
    drop();
    EXPECT_FALSE(screen.find("ringDropCard")->isVisible());
    EXPECT_TRUE(f.app.service.transferCallLines(QStringLiteral("sendFiles")).isEmpty());

    // With a selection the card names the device, as plain text.
    page()->tapDevice("b");
    hover({"text/uri-list"}, {}, QPointF(200, 300));
    EXPECT_EQ(text("ringDropText"), "Drop files to send to Bea <i>");
    drop();

    // Paths dragged inside the App onto the unselected node "a": its ring shows while hovering, the drop sends
    // there and the selection stays on "b".
    page()->tapDevice("b");
    auto* nodeA = item("deviceNode-a");
    ASSERT_TRUE(nodeA);
    const QPointF a = nodeA->mapToItem(view(), QPointF(60, 40));
    hover({QString::fromLatin1(shell::kLocalPathsDragKey)}, {"/home/ann/report.pdf", "/home/ann/Photos"}, a);
    EXPECT_TRUE(nodeA->property("dragHovered").toBool());
    EXPECT_TRUE(nodeA->findChild<QQuickItem*>("selectionRing")->isVisible());
    drop();
    EXPECT_EQ(f.app.service.transferCallLines(QStringLiteral("sendFiles")),
        QStringList{"sendFiles a /home/ann/report.pdf /home/ann/Photos"});
    EXPECT_EQ(page()->deviceId(), "b");
    EXPECT_FALSE(nodeA->property("dragHovered").toBool());
}

// The add-by-address dialog over the ring: drawn in the theme with its field focused; opening it
// prints no binding loop (the screen tests fail on one).
TEST_P(RingScreens, AddByAddressDialogOverTheRing)
{
    ASSERT_TRUE(load());
    auto* dialog = DeviceRingViews().showAddByAddressDialog(view());
    ASSERT_TRUE(dialog);
    drainEvents();
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_TRUE(item("addByAddressField")->hasActiveFocus());
    screen.save(screen.grab(), "ring-add-by-address" + suffix());
}

INSTANTIATE_TEST_SUITE_P(Themes, RingScreens, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "dark" : "light"; });

} // namespace
} // namespace tavelo::ring
