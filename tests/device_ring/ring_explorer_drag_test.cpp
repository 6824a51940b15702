// An explorer row dragged with the pointer onto a device node of the ring: the node takes the explorer's own drag
// (its key and its paths) and sends the row's file to that device, without selecting it. Both pages share one
// window here; in the App they are separate pages, but the drag's key and payload are one contract.
#include "features/file_explorer/file_explorer_notifier.h"
#include "ring_fixture.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

namespace tavelo::ring {
namespace {

using lan::DeviceStatus;
using tavelo::test::drainEvents;
using tavelo::test::ScreenView;
using test::device;
using test::RingFixture;

constexpr const char* kExplorerBesideRingPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.Explorer
import Tavelo.DeviceRing
Rectangle {
    color: Theme.pageBackground
    FileExplorerView { width: 600; height: parent.height; explorer: testExplorer; ring: testRing }
    DeviceRingView { objectName: "ringPage"; x: 600; width: parent.width - 600; height: parent.height; animate: false }
}
)";

TEST(RingExplorerDrag, ExplorerRowDroppedOnANodeSendsThereWithoutSelectingIt)
{
    RingFixture f;
    QTemporaryDir tmp;
    {
        QFile file(tmp.filePath("report.pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pdf");
    }
    explorer::FileExplorerNotifier explorer{f.app.service, {.listStartFolder = false}};
    tavelo::test::runTask(explorer.navigateLocal(tmp.path()));
    f.publish({device("a", DeviceStatus::paired, "Ann"), device("b", DeviceStatus::paired, "Bea")});

    ScreenView screen;
    screen.view().rootContext()->setContextProperty("testExplorer", &explorer);
    screen.view().rootContext()->setContextProperty("testRing", &f.ring);
    ASSERT_TRUE(screen.load(kExplorerBesideRingPage, {1400, 720})) << screen.errors().toStdString();
    drainEvents();

    QQuickItem* row = screen.findItems("localRow_report.pdf").value(0);
    QQuickItem* node = screen.findItems("deviceNode-a").value(0);
    ASSERT_TRUE(row);
    ASSERT_TRUE(node);
    const QPoint from = row->mapToScene(QPointF(40, row->height() / 2)).toPoint();
    const QPoint to = node->mapToScene(QPointF(60, 40)).toPoint();
    QTest::mousePress(&screen.view(), Qt::LeftButton, {}, from);
    constexpr int kSteps = 40;
    for (int i = 1; i <= kSteps; ++i) {
        QTest::mouseMove(&screen.view(), from + (to - from) * i / kSteps);
        drainEvents();
    }
    EXPECT_TRUE(node->property("dragHovered").toBool()) << "the node does not take the explorer's drag";
    screen.save(screen.grab(), "ring-explorer-drag-over-node");
    QTest::mouseRelease(&screen.view(), Qt::LeftButton, {}, to);
    drainEvents();

    EXPECT_EQ(f.app.service.transferCallLines(QStringLiteral("sendFiles")),
        QStringList{"sendFiles a " + tmp.filePath("report.pdf")});
    auto* page = qobject_cast<DeviceRingPage*>(qvariant_cast<QObject*>(screen.find("ringPage")->property("page")));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->deviceId(), "");
    EXPECT_FALSE(node->property("dragHovered").toBool());
}

} // namespace
} // namespace tavelo::ring
