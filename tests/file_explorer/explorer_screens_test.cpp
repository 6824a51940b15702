// The explorer page drawn offscreen over the registry of fakes, a real holder over temporary folders and the
// recording fake service (PNGs in the test-artifact folder): the divider's limits, taps on an injected clock,
// the menus by entry and device, the rename dialog, drops from the file manager, and the page in light and dark
// with operations under way and the access-denied warning.
#include "app_providers.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/file_explorer/file_explorer_notifier.h"
#include "features/file_explorer/ui/file_explorer_model.h"
#include "run_task.h"
#include "screen_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QQmlContext>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>

namespace tavelo::explorer {
namespace {

using test::AppProviders;
using test::drainEvents;
using test::pumpUntil;
using test::ScreenView;

constexpr const char* kPage = R"(
import QtQuick
import Tavelo.Kit
import Tavelo.Explorer
Rectangle {
    color: Theme.pageBackground
    FileExplorerView { objectName: "page"; anchors.fill: parent; explorer: testExplorer; ring: testRing }
}
)";

// Refuses to list folders named "locked" (OS error 13), as a folder without read permission would.
class LockedFolders final : public ExplorerFileSystem {
public:
    FileStatus status(const QString& p, bool f) const override { return real.status(p, f); }
    QStringList list(const QString& dir) const override
    {
        if (refusing && dir.endsWith(QLatin1String("/locked")))
            throw FileSystemError(EACCES, QStringLiteral("Permission denied"));
        return real.list(dir);
    }
    void makeDirectory(const QString& p) const override { real.makeDirectory(p); }
    void removeFile(const QString& p) const override { real.removeFile(p); }
    void removeDirectory(const QString& p) const override { real.removeDirectory(p); }
    void renameNoReplace(const QString& a, const QString& b) const override { real.renameNoReplace(a, b); }
    void replace(const QString& a, const QString& b) const override { real.replace(a, b); }
    void copyFileData(const QString& a, const QString& b) const override { real.copyFileData(a, b); }
    const ExplorerFileSystem& real = ExplorerFileSystem::system();
    bool refusing = true; // false: "locked" may be read after all
};

// The theme's page and border tones written out, light and dark, so that a mode the theme stops styling is caught.
struct ExplorerTones {
    QColor page;
    QColor border;
};
ExplorerTones explorerTonesOf(bool dark)
{
    return dark ? ExplorerTones{QColor(0x1E2126), QColor(0x3A3F47)} : ExplorerTones{QColor(0xF7F8FA), QColor(0xD8DAE0)};
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class ExplorerScreens : public ::testing::Test {
protected:
    AppProviders app;
    QTemporaryDir tmp;
    LockedFolders fs;
    FileExplorerNotifier explorer{app.service, {.fileSystem = &fs, .listStartFolder = false}};
    ring::DeviceRingNotifier ring{app.service, {std::chrono::hours(1), std::chrono::hours(1)}};
    ScreenView screen;
    QQuickItem* page = nullptr;
    FileExplorerModel* model = nullptr;

    void SetUp() override
    {
        QDir(tmp.path()).mkpath("docs/inner");
        QDir(tmp.path()).mkpath("locked");
        writeFile(tmp.filePath("notes <b>.txt"), "hello");
        writeFile(tmp.filePath("photo.jpg"), QByteArray(2048, 'p'));
        lan::TransferConfig config;
        config.downloadDir = tmp.filePath("dl");
        test::runTask(app.service.initialize(config));
        test::runTask(explorer.navigateLocal(tmp.path()));
        app.service.remoteListings.insert("/",
            {lan::RemoteDirEntry{.name = "rw", .isDir = true},
                lan::RemoteDirEntry{.name = "Holiday <i>.jpg", .size = 4096}});
        screen.view().rootContext()->setContextProperty("testExplorer", &explorer);
        screen.view().rootContext()->setContextProperty("testRing", &ring);
        ASSERT_TRUE(screen.load(kPage, {1000, 640})) << screen.errors().toStdString();
        page = screen.find("page");
        ASSERT_TRUE(page);
        model = qvariant_cast<FileExplorerModel*>(page->property("model"));
        ASSERT_TRUE(model);
        drainEvents();
    }

    void showDevice()
    {
        Q_EMIT app.service.discoveredDevicesChanged({lan::DeviceInfo{.id = "dev-b",
            .name = "Bureau <u>",
            .deviceType = lan::DeviceType::laptop,
            .status = lan::DeviceStatus::paired}});
        drainEvents();
        test::runTask(explorer.selectDevice("dev-b"));
        drainEvents();
    }
    QPoint centreOf(const QString& name) const
    {
        QQuickItem* item = screen.findItems(name).value(0); // list rows are reached through the item tree
        EXPECT_TRUE(item) << name.toStdString();
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
    }
    void click(const QString& name, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(&screen.view(), button, {}, centreOf(name));
        drainEvents();
    }
    // A right click on a row, then the menu's opening transition to its end.
    void openMenuOn(const QString& row)
    {
        click(row, Qt::RightButton);
        QObject* menu = page->property("localMenu").value<QObject*>();
        EXPECT_TRUE(pumpUntil([&] { return menu->property("opened").toBool(); }));
        drainEvents();
    }
    // Closes the menu and waits for its closing transition to end.
    void closeMenu()
    {
        QObject* menu = page->property("localMenu").value<QObject*>();
        QMetaObject::invokeMethod(menu, "close");
        EXPECT_TRUE(pumpUntil([&] { return !menu->property("visible").toBool(); }));
        drainEvents();
    }
    // Chooses a menu entry (the pointer's own path is the Xvfb test's).
    void choose(const QString& entry)
    {
        QQuickItem* item = screen.findItems(entry).value(0);
        ASSERT_TRUE(item) << entry.toStdString();
        QMetaObject::invokeMethod(item, "triggered");
        drainEvents();
    }
    // Drops file-manager files (URLs) at a point of the window.
    bool dropUrls(const QList<QUrl>& urls, QPoint at)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&screen.view(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&screen.view(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&screen.view(), &drop);
        drainEvents();
        return drop.isAccepted();
    }
    // The entries of the open menu, in menu order.
    QStringList visibleMenuEntries() const
    {
        QStringList out;
        for (const char* v : {"open", "send", "download", "copy_path", "rename", "delete"})
            for (QQuickItem* item : screen.findItems(QStringLiteral("menu_") + QLatin1String(v)))
                if (item->isVisible() && item->height() > 0)
                    out << QLatin1String(v);
        out.removeDuplicates();
        return out;
    }
};

TEST_F(ExplorerScreens, dividerStopsAtTwoAndEightTenths)
{
    const QPoint start = centreOf("dividerHandle");
    QTest::mousePress(&screen.view(), Qt::LeftButton, {}, start);
    for (int x = start.x(); x > 0; x -= 40)
        QTest::mouseMove(&screen.view(), QPoint(x, start.y()));
    QTest::mouseRelease(&screen.view(), Qt::LeftButton, {}, QPoint(1, start.y()));
    drainEvents();
    EXPECT_DOUBLE_EQ(model->share(), 0.2);
    EXPECT_NEAR(screen.find("localPanel")->width(), 999 * 0.2, 0.01);

    const QPoint again = centreOf("dividerHandle");
    QTest::mousePress(&screen.view(), Qt::LeftButton, {}, again);
    for (int x = again.x(); x < 1000; x += 40)
        QTest::mouseMove(&screen.view(), QPoint(x, again.y()));
    QTest::mouseRelease(&screen.view(), Qt::LeftButton, {}, QPoint(999, again.y()));
    drainEvents();
    EXPECT_DOUBLE_EQ(model->share(), 0.8);
}

TEST_F(ExplorerScreens, tapsSelectThenOpenWithinThreeHundredMilliseconds)
{
    // The rule on one row: 0 selects, 299 opens, 450 (a new first tap after the open) selects.
    model->setProperty("tapClockMs", 10'000);
    EXPECT_EQ(model->tap("row"), "select");
    model->setProperty("tapClockMs", 10'299);
    EXPECT_EQ(model->tap("row"), "open");
    model->setProperty("tapClockMs", 10'450);
    EXPECT_EQ(model->tap("row"), "select");

    // On the screen: a click selects a folder at once, a second one 299 ms later opens it.
    model->setProperty("tapClockMs", 20'000);
    click("localRow_docs");
    EXPECT_EQ(explorer.state().selectedLocalPaths, QSet<QString>{tmp.filePath("docs")});
    EXPECT_EQ(explorer.state().localPath, tmp.path());
    model->setProperty("tapClockMs", 20'299);
    click("localRow_docs");
    EXPECT_TRUE(pumpUntil([&] { return explorer.state().localPath == tmp.filePath("docs"); }));
    // 300 ms or more later, a tap is a new first tap (on the opened folder's row, once its listing is drawn).
    ASSERT_TRUE(pumpUntil([&] { return !screen.findItems("localRow_inner").isEmpty(); }));
    drainEvents();
    model->setProperty("tapClockMs", 30'000);
    click("localRow_inner");
    model->setProperty("tapClockMs", 30'300);
    click("localRow_inner");
    EXPECT_EQ(explorer.state().localPath, tmp.filePath("docs"));
    EXPECT_EQ(explorer.state().selectedLocalPaths, QSet<QString>{tmp.filePath("docs/inner")});
}

TEST_F(ExplorerScreens, sendToDeviceOnlyForAFileWithADeviceChosen)
{
    openMenuOn("localRow_photo.jpg");
    EXPECT_EQ(visibleMenuEntries(), (QStringList{"copy_path", "rename", "delete"}));
    closeMenu();

    showDevice();
    openMenuOn("localRow_docs");
    EXPECT_EQ(visibleMenuEntries(), (QStringList{"open", "copy_path", "rename", "delete"}));
    closeMenu();

    openMenuOn("localRow_photo.jpg");
    EXPECT_EQ(visibleMenuEntries(), (QStringList{"send", "copy_path", "rename", "delete"}));
    choose("menu_send");
    EXPECT_EQ(app.service.transferCallLines("uploadToRemoteDirectory"),
        QStringList{"uploadToRemoteDirectory dev-b / " + tmp.filePath("photo.jpg")});
}

TEST_F(ExplorerScreens, renameKeepsTheDialogOpenWhenEmptyAndTakesBlanksAsTyped)
{
    openMenuOn("localRow_photo.jpg");
    choose("menu_rename");
    auto* dialog = page->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);
    auto* field = screen.find<QQuickItem>("dialogField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), "photo.jpg");
    // Once the menu has closed, the keyboard is in the dialog's field.
    QObject* menu = page->property("localMenu").value<QObject*>();
    EXPECT_TRUE(pumpUntil([&] { return !menu->property("visible").toBool(); }));
    drainEvents();
    EXPECT_TRUE(field->hasActiveFocus());
    field->setProperty("text", "");
    click("dialogAction");
    EXPECT_TRUE(dialog->property("visible").toBool());

    field->setProperty("text", "  ");
    field->forceActiveFocus();
    QTest::keyClick(&screen.view(), Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(pumpUntil([&] { return QFile::exists(tmp.filePath("  ")); }));
    EXPECT_FALSE(QFile::exists(tmp.filePath("photo.jpg")));
}

TEST_F(ExplorerScreens, fileManagerDropsUploadOnlyWithADeviceAndImportLocally)
{
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("dropped.txt"), "drop");
    const QList<QUrl> urls{QUrl::fromLocalFile(elsewhere.filePath("dropped.txt"))};

    // No device: the remote pane takes nothing.
    EXPECT_FALSE(dropUrls(urls, centreOf("remoteArea")));
    EXPECT_TRUE(app.service.transferCallLines("uploadToRemoteDirectory").isEmpty());
    EXPECT_TRUE(explorer.state().operations.isEmpty());

    showDevice();
    dropUrls(urls, centreOf("remoteArea"));
    EXPECT_EQ(app.service.transferCallLines("uploadToRemoteDirectory"),
        QStringList{"uploadToRemoteDirectory dev-b / " + elsewhere.filePath("dropped.txt")});

    // On the local pane, the file is copied into the folder shown.
    dropUrls(urls, centreOf("localArea"));
    EXPECT_TRUE(pumpUntil([&] { return QFile::exists(tmp.filePath("dropped.txt")); }));
}

TEST_F(ExplorerScreens, pageShownAgainListsItsFolderAfresh)
{
    ASSERT_FALSE(screen.findItems("localRow_docs").isEmpty());
    QDir(tmp.path()).mkpath("made meanwhile");
    drainEvents();
    EXPECT_TRUE(screen.findItems("localRow_made meanwhile").isEmpty()); // nothing watches the folder

    // The section is left and opened again: its page is made anew over the same holder.
    ASSERT_TRUE(screen.load(kPage, {1000, 640})) << screen.errors().toStdString();
    EXPECT_TRUE(pumpUntil([&] { return !screen.findItems("localRow_made meanwhile").isEmpty(); }));
    EXPECT_EQ(explorer.state().localPath, tmp.path());
    page = screen.find("page");
    model = qvariant_cast<FileExplorerModel*>(page->property("model"));
    ASSERT_TRUE(model);

    // Opening a folder lists it as it is now.
    QDir(tmp.path()).mkpath("docs/newer");
    model->navigateLocal(tmp.filePath("docs"));
    EXPECT_TRUE(pumpUntil([&] { return !screen.findItems("localRow_newer").isEmpty(); }));
}

TEST_F(ExplorerScreens, namesShowTheirBidiControls)
{
    const QString disguised = QStringLiteral("emoji \u202Efdp.exe.txt");
    writeFile(tmp.filePath(disguised), "x");
    app.service.remoteListings.insert("/", {lan::RemoteDirEntry{.name = "\u202Egnp.js", .size = 10}});
    model->refreshLocal();
    showDevice();
    ASSERT_TRUE(pumpUntil([&] {
        return !screen.findItems("localRow_" + disguised).isEmpty()
            && !screen.findItems(QStringLiteral("remoteRow_\u202Egnp.js")).isEmpty();
    }));
    const auto nameOf = [&](const QString& row) {
        auto* text = screen.findItems(row).value(0)->findChild<QQuickItem*>("rowName");
        return text ? text->property("text").toString() : QString();
    };
    EXPECT_EQ(nameOf("localRow_" + disguised), "emoji [U+202E]fdp.exe.txt");
    EXPECT_EQ(nameOf(QStringLiteral("remoteRow_\u202Egnp.js")), "[U+202E]gnp.js");
    screen.save(screen.grab(), "explorer-bidi-names");
}

TEST_F(ExplorerScreens, pageInLightAndDark)
{
    const QImage empty = screen.grab();
    screen.save(empty, "explorer-no-device-light");

    showDevice();
    app.service.held = {"downloadRemoteFile", "uploadToRemoteDirectory"};
    model->downloadFile("/Holiday <i>.jpg", tmp.path());
    const auto call = app.service.pendingCall("downloadRemoteFile");
    ASSERT_TRUE(call);
    app.service.byteProgress.value(call.get())(1024, 4096);
    model->uploadFiles({tmp.filePath("photo.jpg")});
    app.service.failures.insert("downloadRemoteFile", "Exception: Not found");
    app.service.held.clear();
    model->downloadFile("/gone.bin", tmp.path());
    drainEvents();
    EXPECT_EQ(explorer.state().operations.size(), 3);
    // The list makes its rows when it is next laid out (it shows at most 160 px).
    EXPECT_TRUE(pumpUntil([&] { return screen.findItems("operationName").size() >= 2; }));
    for (const bool dark : {false, true}) {
        AppProviders::setDark(dark);
        const QImage shot = screen.grab();
        screen.save(shot, dark ? "explorer-operations-dark" : "explorer-operations-light");
        // The queue's top border and the bare end of the local pane in the theme's tones.
        const QQuickItem* operations = screen.find("operationsPanel");
        const QQuickItem* local = screen.find("localArea");
        ASSERT_TRUE(operations && local);
        EXPECT_TRUE(ScreenView::near(
            ScreenView::pixelOf(shot, *operations, {operations->width() / 2, 0}), explorerTonesOf(dark).border))
            << "dark " << dark;
        EXPECT_TRUE(
            ScreenView::near(ScreenView::pixelOf(shot, *local, {4, local->height() - 4}), explorerTonesOf(dark).page))
            << "dark " << dark;
    }
    AppProviders::setDark(false);

    // A folder that cannot be read: the warning names it, and Retry lists the folder shown again.
    test::runTask(explorer.navigateLocal(tmp.filePath("locked")));
    drainEvents();
    EXPECT_EQ(model->errorMessage(),
        "Access denied to \"" + tmp.filePath("locked") + "\". Check that the folder's permissions let you read it.");
    for (const bool dark : {false, true}) {
        AppProviders::setDark(dark);
        const QImage shot = screen.grab();
        screen.save(shot, dark ? "explorer-access-denied-dark" : "explorer-access-denied-light");
        // The warning's tint over the page, and the page's tone in the gap below it.
        const QQuickItem* alert = screen.find("errorAlert");
        ASSERT_TRUE(alert && alert->isVisible());
        EXPECT_TRUE(ScreenView::near(
            ScreenView::pixelOf(shot, *alert, {alert->width() / 2, alert->height() + 4}), explorerTonesOf(dark).page))
            << "dark " << dark;
        EXPECT_FALSE(ScreenView::near(
            ScreenView::pixelOf(shot, *alert, {alert->width() - 8, alert->height() / 2}), explorerTonesOf(dark).page))
            << "no warning tint, dark " << dark;
    }
    AppProviders::setDark(false);
    // Retry, once the folder may be read: its file listed, the warning gone.
    writeFile(tmp.filePath("locked/inside.txt"), "kept");
    fs.refusing = false;
    click("retryButton");
    EXPECT_TRUE(pumpUntil([&] {
        const auto& entries = explorer.state().localEntries;
        return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.name == u"inside.txt"; });
    }));
    EXPECT_EQ(model->errorMessage(), "");
    EXPECT_EQ(explorer.state().localPath, tmp.filePath("locked"));
    test::runTask(explorer.navigateLocal(tmp.path()));
    drainEvents();
    EXPECT_EQ(model->errorMessage(), "");
}

} // namespace
} // namespace tavelo::explorer
