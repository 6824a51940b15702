// Presses held while progress arrives at full rate (an event every 33 ms), on a private Xvfb display with xdotool's
// real pointer: the running transfer's Cancel on the transfers page, a running upload's Cancel in the explorer's
// queue and a device node on the ring during a transfer, each pressed 20 times with the button held for 150 ms;
// every press lands. On the transfers page, a progress event creates no row and changes its own row alone.
#include "features/file_explorer/file_explorer_notifier.h"
#include "features/transfer/ui/transfer_dashboard_qml.h"
#include "ring_fixture.h"
#include "screen_test_main.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <vector>

// Checks that a press held across several progress events still triggers the item under the
// pointer. holdPress has xdotool press and release the button and runs the event loop in between,
// while a ProgressPump feeds progress to the fake service or to a running upload. Each test loads
// a small QML page and counts a press only when its effect appears: a recorded call, a cancelled
// operation or an opened panel. A press is lost if progress rebuilds the pressed item, so the
// transfers and ring tests also compare item pointers. The plugin imports link the QML modules in,
// so that the pages' import lines resolve.
Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ClipboardPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_DeviceRingPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ExplorerPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)

namespace tavelo::ring {
namespace {

using lan::DeviceStatus;
using lan::TransferDirection;
using lan::TransferState;
using tavelo::test::drainEvents;
using tavelo::test::pumpUntil;
using tavelo::test::ScreenView;
using test::device;
using test::RingFixture;

// False until the runner called from main reports a display; SetUp skips the tests while it is
// false.
bool g_haveDisplay = false;
constexpr int kPresses = 20;
constexpr int kHoldMs = 150;
// Fits four times into a hold of 150 ms, so a press sees about four events between button down and
// button up.
constexpr int kProgressEveryMs = 33;

// False when the program does not start, takes over 30 seconds or exits with an error. The wait
// blocks the event loop, so neither the page nor a pump's timer moves on until xdotool has ended.
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(30'000) && p.exitCode() == 0;
}

// Moves the real pointer to the item's centre, holds the left button down for kHoldMs (the event loop and the
// progress run meanwhile) and lets go.
void holdPress(QQuickItem* item)
{
    // Worked out anew for each press, in the screen coordinates xdotool needs. The item is not
    // used after this line, so one destroyed during the hold leads to a missed press and not to a
    // dangling pointer.
    const QPoint at = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    // No --sync: it waits for the pointer to move, and from the second press on it is already there.
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"});
    // Runs the event loop, which delivers the press and lets the progress timer fire with the
    // button down.
    QTest::qWait(kHoldMs);
    // The page handles the release only when the caller runs events again, so each caller follows
    // with pumpUntil.
    xdotool({"mouseup", "1"});
}

// Calls `step` every kProgressEveryMs while it lives.
class ProgressPump {
public:
    explicit ProgressPump(std::function<void(int)> step)
        : _step(std::move(step))
    {
        // The count goes up first, so the first step gets 1. The lambda may hold `this` because
        // the timer is a member, which ends the connection with the pump and also keeps the pump
        // from being copied.
        QObject::connect(&_timer, &QTimer::timeout, [this] { _step(++_n); });
        _timer.start(kProgressEveryMs);
    }
    int events() const { return _n; }

private:
    std::function<void(int)> _step;
    // Declared after _step and so destroyed before it: the timer cannot call a function that is
    // gone.
    QTimer _timer;
    int _n = 0;
};

// The file is named after the id, so "t1" gives t1.bin, the name step() reports. The peer stands
// in both sender fields whatever the direction; the ring test passes a device id there.
lan::TransferStatus running(const QString& id, const QString& peer, TransferDirection direction)
{
    return lan::TransferStatus{.transferId = id,
        .senderId = peer,
        .senderName = peer,
        .direction = direction,
        .files = {lan::FileEntry{.relativePath = id + ".bin", .size = 1'500'000'000}},
        .totalSize = 1'500'000'000,
        .state = TransferState::inProgress,
        .progress = 0.01};
}

// Counts in thousandths: 420 gives 0.42. The cap at 0.99 keeps the transfer from reading as
// complete, and the speed still differs from event to event once the cap is reached.
lan::TransferProgress step(int n)
{
    return lan::TransferProgress{.currentFile = QStringLiteral("t1.bin"),
        .progress = std::min(0.99, n / 1000.0),
        .speed = 40'000'000 + n * 1000,
        .eta = std::chrono::seconds(60),
        .state = TransferState::inProgress,
        .totalSize = 1'500'000'000};
}

class HeldPresses : public ::testing::Test {
protected:
    // Declared before the screen and so destroyed after it, because the pages read the holders in
    // here.
    RingFixture f;
    ScreenView screen;

    void SetUp() override
    {
        if (!g_haveDisplay)
            GTEST_SKIP() << "Xvfb could not start";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    }
    // Returns a bool, so it cannot use the ASSERT macros; a load error is added as a failure and
    // the caller asserts on the result. The wait for exposure matters because a window not yet on
    // the display gets no pointer events.
    bool show(const char* qml, QSize size)
    {
        if (!screen.load(qml, size)) {
            ADD_FAILURE() << screen.errors().toStdString();
            return false;
        }
        if (!QTest::qWaitForWindowExposed(&screen.view()))
            return false;
        drainEvents();
        return true;
    }
    // Starts the transfers on the service and waits until the transfer holder follows their progress.
    void startTransfers(const QList<lan::TransferStatus>& transfers)
    {
        f.app.service.activeTransfers = transfers;
        Q_EMIT f.app.service.activeTransfersChanged();
        // Progress sent before the holder has opened a transfer's stream would reach nobody, so
        // this waits for a stream for each id.
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto& t : transfers)
                if (!f.app.service.progressStreams.contains(t.transferId))
                    return false;
            return true;
        }));
        drainEvents();
    }
    // Holds the items themselves: a row replaced by an identical one makes the sets differ even
    // though their size is the same.
    QSet<QQuickItem*> rowsNamed(const char* name) const
    {
        const QList<QQuickItem*> found = screen.findItems(QString::fromLatin1(name));
        return QSet<QQuickItem*>(found.cbegin(), found.cend());
    }
    // Finds the row through the transferId of its `row` object, not by position; null when no row
    // shows the transfer.
    QQuickItem* activeRowOf(const QString& transferId) const
    {
        for (QQuickItem* row : screen.findItems(QStringLiteral("activeRow")))
            if (row->property("row").value<QObject*>()->property("transferId").toString() == transferId)
                return row;
        return nullptr;
    }
};

constexpr const char* kTransfersPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.Transfer
Rectangle {
    color: Theme.pageBackground
    TransferDashboard { objectName: "page"; anchors.fill: parent }
}
)";

TEST_F(HeldPresses, transfersPageCancelLandsEveryTimeAndAProgressEventTouchesOnlyItsRow)
{
    f.app.service.history = {};
    // Start times go back ten minutes per record, from 10 minutes for r0 to an hour for r5.
    for (int i = 0; i < 6; ++i)
        f.app.service.history << lan::TransferRecord{.id = QStringLiteral("r%1").arg(i),
            .deviceId = QStringLiteral("dev"),
            .deviceName = QStringLiteral("Laptop"),
            .files = {lan::FileEntry{.relativePath = QStringLiteral("old%1.txt").arg(i), .size = 100}},
            .totalBytes = 100,
            .startedAt = QDateTime::currentDateTimeUtc().addSecs(-600 * (i + 1))};
    Q_EMIT f.app.service.historyChanged();
    startTransfers(
        {running("t1", "Phone", TransferDirection::send), running("t2", "Tablet", TransferDirection::receive)});
    ASSERT_TRUE(show(kTransfersPage, {900, 760}));
    // All six cards must exist before the sets are taken, or a card built late would look like one
    // made by the progress event.
    ASSERT_TRUE(pumpUntil([&] { return screen.findItems("recordCard").size() == 6; }));

    // One progress event: no row is made, and only t1's row changes (its progress roles).
    auto* model = qobject_cast<transfer::TransferDashboardModel*>(
        qvariant_cast<QObject*>(screen.find("page")->property("model")));
    ASSERT_TRUE(model);
    const QSet<QQuickItem*> activeBefore = rowsNamed("activeRow");
    const QSet<QQuickItem*> cardsBefore = rowsNamed("recordCard");
    ASSERT_EQ(activeBefore.size(), 2);
    // Catches history rows that are built again in the model while their cards on the page stay
    // the same.
    const qsizetype builtBefore = model->recordRowsBuilt();
    // Both spies start after the page has settled, so they count only what the single event below
    // causes.
    QSignalSpy activeChanged(model->activeRows(), &QAbstractItemModel::dataChanged);
    QSignalSpy recordsChanged(model->records(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(f.app.service.progress("t1", step(420)));
    drainEvents();
    EXPECT_EQ(rowsNamed("activeRow"), activeBefore) << "a progress event made or dropped an active row";
    EXPECT_EQ(rowsNamed("recordCard"), cardsBefore) << "a progress event made or dropped a history row";
    ASSERT_EQ(activeChanged.size(), 1);
    EXPECT_EQ(activeChanged[0][0].value<QModelIndex>().row(), model->activeRows()->indexOf("t1"));
    EXPECT_EQ(recordsChanged.size(), 0);
    EXPECT_EQ(model->recordRowsBuilt(), builtBefore) << "no history row is built again for a progress event";
    EXPECT_EQ(activeRowOf("t1")->findChild<QQuickItem*>("percentText")->property("text").toString(), "42%");

    ProgressPump pump([&](int n) { f.app.service.progress("t1", step(420 + n)); });
    // Looked up once and pressed twenty times, which works only as long as progress keeps t1's row
    // alive. The fake keeps the transfer active after a cancel, so the button stays.
    QQuickItem* cancel = activeRowOf("t1")->findChild<QQuickItem*>("cancelTransfer");
    ASSERT_TRUE(cancel && cancel->isVisible());
    int landed = 0;
    for (int i = 0; i < kPresses; ++i) {
        holdPress(cancel);
        // With two presses landed, the third waits for exactly three recorded calls. A missed
        // press leaves `landed` as it is, so the next one waits for the same number.
        if (pumpUntil([&] { return f.app.service.transferCallLines("cancelTransfer").size() == landed + 1; }, 3000))
            ++landed;
    }
    EXPECT_EQ(landed, kPresses);
    EXPECT_EQ(f.app.service.transferCallLines("cancelTransfer"), QStringList(landed, "cancelTransfer t1"));
    // In whole numbers 20 * 150 / 33 / 2 is 45, half of the 90 events that fit into the holds,
    // which leaves room for late timers.
    EXPECT_GT(pump.events(), kPresses * kHoldMs / kProgressEveryMs / 2) << "progress ran during the presses";
    EXPECT_EQ(rowsNamed("activeRow"), activeBefore);
    ScreenView::save(screen.grab(), "held-press-transfers");
}

constexpr const char* kExplorerPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.Explorer
Rectangle {
    color: Theme.pageBackground
    FileExplorerView { objectName: "page"; anchors.fill: parent; explorer: testExplorer; ring: testRing }
}
)";

TEST_F(HeldPresses, explorerQueueCancelLandsEveryTime)
{
    QTemporaryDir disk;
    QFile file(disk.filePath("big.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    f.publish({device("dev-b", DeviceStatus::paired, "Bureau")}); // the page keeps a device the ring lists
    f.app.service.remoteListings.insert("/", {lan::RemoteDirEntry{.name = "rw", .isDir = true}});
    explorer::FileExplorerNotifier explorer(f.app.service, {.listStartFolder = false});
    tavelo::test::runTask(explorer.selectDevice("dev-b"));
    // Uploads stay open until the test ends them, so a cancel button is there to press.
    f.app.service.held = {"uploadToRemoteDirectory"};
    // Both names must be set before show() loads the page, whose bindings use them.
    screen.view().rootContext()->setContextProperty("testExplorer", &explorer);
    screen.view().rootContext()->setContextProperty("testRing", &f.ring);
    ASSERT_TRUE(show(kExplorerPage, {1000, 700}));

    // Keeps the tasks of all rounds until the test ends.
    std::vector<QCoro::Task<void>> uploads;
    int landed = 0;
    for (int i = 0; i < kPresses; ++i) {
        uploads.push_back(explorer.uploadFiles({file.fileName()}));
        std::shared_ptr<tavelo::test::FakeCall> call;
        ASSERT_TRUE(
            pumpUntil([&] { return (call = f.app.service.pendingCall("uploadToRemoteDirectory")) != nullptr; }));
        const lan::ByteProgress progress = f.app.service.byteProgress.value(call.get());
        ASSERT_TRUE(progress);
        progress(1, 1'500'000'000);
        const QString id = explorer.state().operations.last().id;
        // Each upload gets a row of its own, so the button is looked up in every round, by the id
        // of the newest operation.
        QQuickItem* cancel = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            auto* row = screen.findItems("operation_" + id).value(0);
            cancel = row ? row->findChild<QQuickItem*>("cancelButton") : nullptr;
            return cancel && cancel->isVisible();
        }));
        screen.grab(); // what is pressed is what was drawn
        {
            // The pump lives only in this block, so no progress arrives once the call has been
            // ended below. The cast keeps the product out of int, which would overflow from n =
            // 2148 on.
            ProgressPump pump([&](int n) { progress(qint64(n) * 1'000'000, 1'500'000'000); });
            holdPress(cancel);
            if (pumpUntil(
                    [&] { return explorer.state().operations.last().status == explorer::FileOpStatus::cancelled; },
                    3000))
                ++landed;
        }
        // The operation reads cancelled while the service call is still held; ending the call here
        // lets the next round wait for its own.
        call->fail("Cancelled");
        drainEvents();
    }
    EXPECT_EQ(landed, kPresses);
    ScreenView::save(screen.grab(), "held-press-explorer-queue");
}

constexpr const char* kRingPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.App
import Tavelo.DeviceRing
Rectangle {
    color: Theme.pageBackground
    DeviceRingView { id: view; objectName: "page"; anchors.fill: parent; animate: false }
}
)";

TEST_F(HeldPresses, ringNodeTapLandsEveryTimeDuringATransfer)
{
    f.publish({device("a", DeviceStatus::paired, "Atelier"), device("b", DeviceStatus::paired, "Bureau")});
    startTransfers({running("t1", "a", TransferDirection::send)});
    ASSERT_TRUE(show(kRingPage, {1000, 720}));
    auto* page = qobject_cast<DeviceRingPage*>(qvariant_cast<QObject*>(screen.find("page")->property("page")));
    ASSERT_TRUE(page);
    QQuickItem* node = screen.findItems("deviceNode-a").value(0);
    ASSERT_TRUE(node);

    // A whole percent per event: the node's progress changes with every one.
    ProgressPump pump([&](int n) {
        lan::TransferProgress p = step(0);
        // Runs from 5 to 94 percent and wraps: n = 1 gives 0.06, n = 89 gives 0.94 and n = 90
        // gives 0.05. Neighbouring events always differ, and the transfer never looks complete.
        p.progress = (n % 90 + 5) / 100.0;
        f.app.service.progress("t1", p);
    });
    int landed = 0;
    for (int i = 0; i < kPresses; ++i) {
        // With the panel still open on "a", the next press would count as landed without having
        // done anything.
        page->closePanel();
        drainEvents();
        ASSERT_TRUE(page->deviceId().isEmpty());
        holdPress(node);
        if (pumpUntil([&] { return page->deviceId() == "a"; }, 3000))
            ++landed;
    }
    EXPECT_EQ(landed, kPresses);
    EXPECT_EQ(screen.findItems("deviceNode-a").value(0), node) << "the node was made again";
    ScreenView::save(screen.grab(), "held-press-ring");
}

} // namespace
} // namespace tavelo::ring

int main(int argc, char** argv)
{
    return tavelo::test::runScreenTestsOnXvfb(
        argc, argv, TAVELO_TEST_ARTIFACTS "/held_press", tavelo::ring::g_haveDisplay);
}
