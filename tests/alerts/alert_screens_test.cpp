// The shell's request listeners and the opened-files host drawn offscreen over the registry of fakes: an offer opens
// the incoming-transfer dialog whose buttons answer it, a withdrawal closes it with the notice; opened files open the
// send dialog, whose rows follow the ring and send to the tapped device (or fail with the notice). PNGs in the
// test-artifact folder.
#include "app_providers.h"
#include "features/device_ring/device_ring_notifier.h"
#include "notifications/notification_hub.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace tavelo::shell {
namespace {

using test::AppProviders;
using test::drainEvents;
using test::ScreenView;

// Reads the hub shared by the whole process, so a test sees notices left by earlier ones unless
// they are cleared first.
QStringList noticeTitles()
{
    QStringList out;
    for (const auto& n : kit::NotificationHub::instance()->toasts())
        out.append(n->title());
    return out;
}

void clearNotices()
{
    for (const auto& n : kit::NotificationHub::instance()->toasts())
        kit::NotificationHub::instance()->dismissToast(n.get());
}

// Sends a real mouse click through the window, so the item has to be shown and not covered. The
// assertion for a missing item ends this helper but not the calling test, which carries on to its
// own checks.
void click(ScreenView& screen, QQuickItem* item)
{
    ASSERT_NE(item, nullptr);
    // The item's centre is converted to scene coordinates, which are the coordinates mouseClick
    // expects for the view.
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&screen.view(), Qt::LeftButton, {}, center.toPoint());
    drainEvents();
}

class AlertScreens : public ::testing::Test {
protected:
    AppProviders app;
    ScreenView screen;
    // Declared after app because it is built on app's service; it is also destroyed before app.
    ring::DeviceRingNotifier ring{app.service};

    void SetUp() override
    {
        // Runs before the scene is loaded, so notices of an earlier test cannot appear in this
        // one's window or counts.
        clearNotices();
        app.providers.setRing(&ring);
        drainEvents();
    }
    void TearDown() override
    {
        clearNotices();
        // The ring is destroyed before app, so the providers must let go of the pointer first.
        app.providers.setRing(nullptr);
    }

    // Raises the service's signal as if a peer had made an offer, then lets the events run so the
    // dialog is open when this returns.
    void offer(const QString& id, const QString& sender, int files)
    {
        lan::IncomingTransfer o{.transferId = id, .senderName = sender};
        for (int i = 0; i < files; ++i)
            o.files.append(lan::FileEntry{.relativePath = QStringLiteral("photo-%1.jpg").arg(i), .size = 350'000});
        // Three files give 1,050,000 bytes, which the dialog shows as "1.0 MB".
        o.totalSize = 350'000 * files;
        Q_EMIT app.service.incomingTransfer(o);
        drainEvents();
    }
    // Several items may carry the same name, hidden ones among them, so the first visible one is
    // returned, or null when there is none.
    QQuickItem* visible(const QString& name)
    {
        for (QQuickItem* item : screen.findItems(name))
            if (item->isVisible())
                return item;
        return nullptr;
    }
    // The dialog (a popup, found by its objectName) while it is shown.
    QObject* openDialog(const QString& name)
    {
        // A popup is not an item, so it is looked up as a plain QObject and its visibility is read
        // by property name.
        for (QObject* o : screen.view().contentItem()->findChildren<QObject*>(name))
            if (o->property("visible").toBool())
                return o;
        return nullptr;
    }
    // Whether the dialog goes within its exit transition.
    bool closes(const QString& name)
    {
        // A closing popup stays visible until its exit transition ends, so one check right after
        // the click would come too early. Waits up to 3 seconds.
        return test::pumpUntil([&] { return openDialog(name) == nullptr; }, 3000);
    }
};

constexpr const char* kListenerScene = R"(
import QtQuick
import Tavelo.App
Rectangle { color: Providers.tones.canvasTone; ShellListeners { objectName: "listeners" } }
)";

TEST_F(AlertScreens, OfferDialogAnswersAndCloseOnWithdrawal)
{
    ASSERT_TRUE(screen.load(kListenerScene, {800, 560})) << screen.errors().toStdString();
    offer("t1", "<b>Laptop</b>", 3);
    QObject* dialog = openDialog("incomingTransferDialog");
    ASSERT_NE(dialog, nullptr);
    // A peer chooses its own name, so one that looks like markup has to arrive in the label
    // unchanged.
    EXPECT_EQ(visible("senderName")->property("text").toString(), "<b>Laptop</b>");
    EXPECT_EQ(visible("offerSummary")->property("text").toString(), "3 files · 1.0 MB");
    ScreenView::save(screen.grab(), QStringLiteral("incoming-offer-dialog"));
    click(screen, visible("acceptButton"));
    // The service keeps its calls for the whole test. That is why the check after the withdrawal
    // still expects exactly this one line.
    EXPECT_EQ(app.service.transferCallLines("acceptTransfer"), QStringList{"acceptTransfer t1"});
    drainEvents();
    EXPECT_TRUE(closes("incomingTransferDialog"));

    // The next offer is withdrawn while its dialog is open: it closes, answers nothing, and the notice comes.
    offer("t2", "Anna", 1);
    ASSERT_NE(openDialog("incomingTransferDialog"), nullptr);
    Q_EMIT app.service.offerWithdrawn(QStringLiteral("t2"));
    EXPECT_TRUE(closes("incomingTransferDialog"));
    EXPECT_EQ(noticeTitles(), QStringList{"Anna cancelled the transfer."});
    EXPECT_EQ(app.service.transferCallLines("acceptTransfer"), QStringList{"acceptTransfer t1"});

    offer("t3", "Anna", 2);
    ASSERT_NE(openDialog("incomingTransferDialog"), nullptr);
    click(screen, visible("declineButton"));
    EXPECT_EQ(app.service.transferCallLines("declineTransfer"), QStringList{"declineTransfer t3"});
}

constexpr const char* kHostScene = R"(
import QtQuick
import Tavelo.App
Rectangle { color: Providers.tones.canvasTone; OpenFilesOffers { objectName: "host" } }
)";

lan::DeviceInfo device(const QString& id, const QString& name, lan::DeviceStatus status)
{
    return lan::DeviceInfo{.id = id,
        .name = name,
        .deviceType = lan::DeviceType::laptop,
        .os = lan::DeviceOS::linux_,
        .status = status,
        .ipAddress = QStringLiteral("192.168.1.20"),
        .port = 53317};
}

TEST_F(AlertScreens, SendDialogFollowsTheRingAndSendsToTheTappedDevice)
{
    // The file "a.txt" is never created, and the second path is the folder itself: the paths
    // travel as text to a fake service that sends nothing.
    QTemporaryDir dir;
    const QStringList paths{dir.filePath("a.txt"), dir.path()};
    ASSERT_TRUE(screen.load(kHostScene, {800, 560})) << screen.errors().toStdString();
    // The host is created in QML, so its method is called by name through the meta-object system.
    QMetaObject::invokeMethod(screen.find("host"), "offer", Q_ARG(QStringList, paths));
    drainEvents();
    ASSERT_NE(openDialog("sendToDeviceDialog"), nullptr);
    EXPECT_EQ(visible("sendToDeviceTitle")->property("text").toString(), QStringLiteral("Send 2 items to…"));
    // The ring is still empty, so the dialog opens with its "no device" text instead of rows.
    EXPECT_NE(visible("sendToDeviceNone"), nullptr);
    ScreenView::save(screen.grab(), QStringLiteral("send-to-device-none"));

    // Devices appear while the dialog is open; only the paired and sharing ones, in the ring's order.
    Q_EMIT app.service.discoveredDevicesChanged({device("d1", "Office PC", lan::DeviceStatus::discovered),
        device("d2", "<i>Anna's laptop</i>", lan::DeviceStatus::paired),
        device("d3", "Tablet", lan::DeviceStatus::sharing)});
    drainEvents();
    EXPECT_EQ(visible("sendToDeviceNone"), nullptr);
    // Rows count from 0 over the devices that can be sent to: d2 is row 0 and d3 is row 1. The
    // merely discovered d1 gets no row, so there is no row 2.
    ASSERT_NE(visible("sendToDevice_1"), nullptr);
    EXPECT_EQ(visible("sendToDevice_2"), nullptr);
    ScreenView::save(screen.grab(), QStringLiteral("send-to-device-list"));
    click(screen, visible("sendToDevice_0"));
    drainEvents();
    // Row 0 is d2 although d1 comes first in the ring, so a wrong mapping from row to device would
    // show here.
    EXPECT_EQ(app.service.transferCallLines("sendFiles"), QStringList{"sendFiles d2 " + paths.join(' ')});
    EXPECT_EQ(noticeTitles(), QStringList{"Sending 2 files..."});
    EXPECT_TRUE(closes("sendToDeviceDialog"));

    // A failed send: the error notice; Cancel sends nothing.
    clearNotices();
    // Holds the next send open, so the test can decide when and how it fails.
    app.service.held = {QStringLiteral("sendFiles")};
    QMetaObject::invokeMethod(screen.find("host"), "offer", Q_ARG(QStringList, QStringList{paths[0]}));
    drainEvents();
    EXPECT_EQ(visible("sendToDeviceTitle")->property("text").toString(), QStringLiteral("Send 1 item to…"));
    // The devices announced earlier are still in the ring, so row 1 is the tablet again.
    click(screen, visible("sendToDevice_1"));
    app.service.pendingCall(QStringLiteral("sendFiles"))->fail(QStringLiteral("Device not found"));
    drainEvents();
    // The "sending" notice appears when the send starts and stays when the error notice joins it,
    // so the order is fixed.
    ASSERT_EQ(noticeTitles().size(), 2);
    EXPECT_EQ(noticeTitles()[0], "Sending 1 file...");
    EXPECT_TRUE(noticeTitles()[1].startsWith("Send failed: ")) << noticeTitles()[1].toStdString();
    EXPECT_TRUE(noticeTitles()[1].contains("Device not found")) << noticeTitles()[1].toStdString();

    // The old dialog has to be gone before the next offer, or the lookups by name could find its
    // items instead of the new ones.
    ASSERT_TRUE(closes("sendToDeviceDialog"));
    clearNotices();
    // The two earlier sends are still recorded, so Cancel is checked against this count and not
    // against zero.
    const qsizetype calls = app.service.transferCallLines("sendFiles").size();
    QMetaObject::invokeMethod(screen.find("host"), "offer", Q_ARG(QStringList, QStringList{paths[0]}));
    drainEvents();
    click(screen, visible("sendToDeviceCancel"));
    EXPECT_EQ(app.service.transferCallLines("sendFiles").size(), calls);
    EXPECT_TRUE(noticeTitles().isEmpty());
}

} // namespace
} // namespace tavelo::shell
