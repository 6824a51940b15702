// On a private Xvfb display: the explorer page in a window over a real engine in this process, browsing a second
// engine's shared folder over loopback, driven by xdotool's real pointer: a local row dragged onto the remote pane
// uploads (the peer's copy has the same SHA-256), a remote row dragged onto the local pane downloads into the folder
// shown, and a right click, "Rename", typing and Enter rename a file. Screenshots in light and dark.
#include "app_providers.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/file_explorer/file_explorer_notifier.h"
#include "loopback_engines.h"
#include "screen_test_main.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ExplorerPlugin)

namespace tavelo::explorer {
namespace {

using test::drainEvents;
using test::pumpUntil;
using test::runTask;
using test::ScreenView;

bool g_haveDisplay = false;

QByteArray sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Runs xdotool with these arguments and waits for it.
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(30'000) && p.exitCode() == 0;
}

QPoint globalCentreOf(QQuickItem* item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Presses at `from`, moves there in steps (the event loop runs between them) and releases at `to`.
void dragWithPointer(QPoint from, QPoint to)
{
    xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    drainEvents();
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = from + (to - from) * step / 12;
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(30);
    }
    xdotool({"mouseup", "1"});
    drainEvents();
}

constexpr const char* kPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.Explorer
Rectangle {
    color: Theme.pageBackground
    FileExplorerView { objectName: "page"; anchors.fill: parent; explorer: testExplorer; ring: testRing }
}
)";

TEST(ExplorerUnderXvfb, dragsEitherWayAndRenamesWithTheRealPointer)
{
    ASSERT_TRUE(g_haveDisplay) << "Xvfb could not start";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";

    test::AppProviders app;
    test::PairedEngines peers;
    QTemporaryDir disk;
    const QString local = disk.filePath("local");
    const QString share = disk.filePath("share");
    QDir().mkpath(local);
    QDir().mkpath(share);
    QByteArray content(700'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 31 + i / 1009) & 0xff);
    writeFile(local + "/upload-me.bin", content);
    writeFile(local + "/rename-me.txt", "words");
    writeFile(share + "/from-peer.txt", "the peer's text");
    runTask(peers.b.service->shareDirectory(share, "rw", false));

    FileExplorerNotifier explorer(*peers.a.service, {.listStartFolder = false});
    ring::DeviceRingNotifier ring(*peers.a.service);
    internalsOf(*peers.a.service).discovery().emitDevices(); // the ring hears of the peer
    ASSERT_TRUE(pumpUntil([&] { return !ring.state().devices.isEmpty(); }));
    runTask(explorer.navigateLocal(local));
    runTask(explorer.selectDevice(peers.b.id()));
    runTask(explorer.navigateRemote("/rw"));

    ScreenView screen;
    screen.view().rootContext()->setContextProperty("testExplorer", &explorer);
    screen.view().rootContext()->setContextProperty("testRing", &ring);
    ASSERT_TRUE(screen.load(kPage, {1100, 700})) << screen.errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.view()));
    drainEvents();

    // A local row onto the remote pane: an upload into the folder shown.
    auto* localRow = screen.findItems("localRow_upload-me.bin").value(0);
    auto* remoteArea = screen.findItems("remoteArea").value(0);
    ASSERT_TRUE(localRow && remoteArea);
    dragWithPointer(globalCentreOf(localRow), globalCentreOf(remoteArea));
    ASSERT_TRUE(pumpUntil([&] {
        return !explorer.state().operations.isEmpty()
            && explorer.state().operations.last().status == FileOpStatus::completed;
    })) << (explorer.state().operations.isEmpty()
            ? std::string("no operation")
            : explorer.state().operations.last().errorMessage.value_or("").toStdString());
    // The upload ends once this side has sent every byte and closed; the peer saves the file after reading them, so
    // the listing that followed the upload may have come first.
    EXPECT_TRUE(pumpUntil([&] { return sha256Of(share + "/upload-me.bin") == sha256Of(local + "/upload-me.bin"); }));
    runTask(explorer.refreshRemote());

    // A remote row onto the local pane: a download into the local folder shown.
    ASSERT_TRUE(
        pumpUntil([&] { return !explorer.state().isLoadingRemote && explorer.state().remoteEntries.size() == 2; }));
    EXPECT_EQ(explorer.state().operations.size(), 1); // one drop, one upload
    drainEvents();
    dragWithPointer(globalCentreOf(screen.findItems("remoteRow_from-peer.txt").value(0)),
        globalCentreOf(screen.findItems("localArea").value(0)));
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(local + "/from-peer.txt"); }))
        << explorer.state().operations.size()
        << " operations; last: " << explorer.state().operations.last().name.toStdString() << " "
        << explorer.state().operations.last().errorMessage.value_or("").toStdString();
    EXPECT_EQ(sha256Of(local + "/from-peer.txt"), sha256Of(share + "/from-peer.txt"));
    ASSERT_TRUE(pumpUntil([&] { return screen.findItems("localRow_from-peer.txt").value(0) != nullptr; }));
    drainEvents();
    ScreenView::save(screen.grab(), "explorer-xvfb-light");
    test::AppProviders::setDark(true);
    drainEvents();
    ScreenView::save(screen.grab(), "explorer-xvfb-dark");
    test::AppProviders::setDark(false);
    drainEvents();

    // Right click, "Rename", type, Enter.
    const QPoint row = globalCentreOf(screen.findItems("localRow_rename-me.txt").value(0));
    xdotool({"mousemove", "--sync", QString::number(row.x()), QString::number(row.y()), "click", "3"});
    // The menu's list places its entries when the window next draws (they change height as the menu opens: a
    // file's menu hides "Open"), and a click handled before that draw lands where the entries were; a person
    // clicks what was drawn. So the click waits for the menu to be open and drawn.
    ASSERT_TRUE(pumpUntil([&] {
        auto* menu = screen.find<QObject>("localMenu");
        return menu && menu->property("opened").toBool();
    }));
    screen.grab();
    const QPoint renameAt = globalCentreOf(screen.findItems("menu_rename").value(0));
    xdotool({"mousemove", "--sync", QString::number(renameAt.x()), QString::number(renameAt.y()), "click", "1"});
    const bool fieldFocused = pumpUntil([&] {
        return screen.findItems("dialogField").value(0) && screen.findItems("dialogField").value(0)->hasActiveFocus();
    });
    if (!fieldFocused)
        ScreenView::save(screen.grab(), "explorer-xvfb-rename-failed");
    ASSERT_TRUE(fieldFocused) << "dialog field " << (screen.findItems("dialogField").value(0) ? "shown" : "missing")
                              << ", window active: " << screen.view().isActive();
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", "renamed.txt"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(pumpUntil([&] { return QFile::exists(local + "/renamed.txt"); }));
    EXPECT_FALSE(QFile::exists(local + "/rename-me.txt"));
}

} // namespace
} // namespace tavelo::explorer

int main(int argc, char** argv)
{
    return tavelo::test::runScreenTestsOnXvfb(
        argc, argv, TAVELO_TEST_ARTIFACTS "/explorer", tavelo::explorer::g_haveDisplay);
}
