// The explorer page's rules over a folder standing in for a phone (keys, selection, details, menu, tree, stale
// listings, names, copies), and the operations through the whole ADB stack against the device simulator.
#include "adb_device_simulator.h"
#include "exif_photo.h"
#include "linked_core.h"
#include "local_dir_file_system.h"
#include "run_task.h"
#include "simulated_phone.h"

#include "app_localizations_qml.h"
#include "features/app_settings/app_settings.h"
#include "memory_preference_store.h"
#include "notifications/notification_hub.h"
#include "shell/providers.h"
#include "shell/qml_app_settings.h"
#include "shell/tinted_svg_provider.h"
#include "usb/platform/adb_client.h"
#include "usb/platform/adb_fs.h"
#include "usb/ui/android_explorer_controller.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace tavelo::usb {
namespace {

using tavelo::test::runTask;
namespace ta = tavelo::adb;

// Creates the parent folders first, so a test can plant a deep path in one call. Opening with
// WriteOnly empties a file that is already there. A failed open records a fatal failure, but it
// returns from this helper alone and the calling test goes on.
void plant(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing file gives the text "<missing>" instead of empty bytes, so a comparison can tell it
// from an empty file and the failure message names the cause.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Names come in the order of the controller's rows, so a position in this list can be used as a
// row index.
QStringList namesOf(const AndroidExplorerController& c)
{
    QStringList out;
    for (const AndroidFsEntry& e : c.entryList())
        out << e.name();
    return out;
}

// Runs the event loop until the controller's listing has ended.
void waitLoaded(const AndroidExplorerController& c)
{
    // The count bounds the wait: a listing that never ends lets the loop run out, and the test
    // then fails at its next expectation instead of hanging. With no listing in progress it
    // returns at once.
    for (int i = 0; i < 10000 && c.loading(); ++i)
        tavelo::test::drainEvents();
}

// A folder's listing that waits until the test opens its gate.
class GatedFileSystem : public tavelo::test::LocalDirFileSystem {
public:
    using LocalDirFileSystem::LocalDirFileSystem;
    // Compared as a whole with the listed path, so subfolders of the gated folder are not held
    // back.
    QString gatedPath;
    // Nothing here shuts the gate again: once true, a waiting listing continues and later ones
    // pass straight through.
    bool open = false;

    // The path is taken by value, so the coroutine keeps its own copy while it is suspended at the
    // gate.
    QCoro::Task<QList<AndroidFsEntry>> list(QString path) override
    {
        if (path == gatedPath) {
            // Each short sleep hands control back to the event loop, which lets the test start
            // another listing or open the gate while this one is pending.
            while (!open)
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
        co_return co_await LocalDirFileSystem::list(path);
    }
};

// Member order matters: root is computed from dir, and the controller is destroyed before the file
// system pointer and the temporary folder it works on.
struct Page {
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/sdcard");
    std::shared_ptr<GatedFileSystem> fs;
    AndroidExplorerController c;
    // Read each time the controller asks for its file system, so a test can set or clear it
    // between two loads. While set, the source answers with this state and no file system.
    std::optional<AdbAvailability> refuse;

    Page()
    {
        QDir().mkpath(root);
        fs = std::make_shared<GatedFileSystem>(root);
        // The lambda holds this, not a copy of the page's state; that is what makes a later change
        // of refuse visible to it.
        c.setFileSystemSource([this]() -> QCoro::Task<ExplorerFileSystem> {
            if (refuse)
                co_return ExplorerFileSystem{*refuse, nullptr};
            co_return ExplorerFileSystem{AdbAvailability::ready, fs};
        });
    }
    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    // Returns after the load task has finished, so rows can be read right away. An empty argument
    // means the root; otherwise the path is relative to it.
    void load(const QString& relative = {}) { runTask(c.load(relative.isEmpty() ? root : at(relative))); }
    // Gives -1 for a name that is not listed, the same value the controller uses for no selection.
    int indexOf(const QString& name) const { return int(namesOf(c).indexOf(name)); }
};

TEST(ExplorerRules, MovingTheSelectionAndRevealingARow)
{
    struct Move {
        int current, delta, count, expected;
    };
    // With nothing selected (-1), moving down takes row 0 and moving up takes the last row, 2 of
    // 3. From a selected row the move stops at either end, so 0 stays 0 and 2 stays 2. An empty
    // list leaves -1.
    for (const Move& m : {Move{-1, 1, 3, 0}, Move{-1, -1, 3, 2}, Move{0, -1, 3, 0}, Move{2, 1, 3, 2}, Move{1, 1, 3, 2},
             Move{-1, 1, 0, -1}}) {
        EXPECT_EQ(movedSelection(m.current, m.delta, m.count), m.expected)
            << m.current << " " << m.delta << " " << m.count;
    }
    // Rows 46 high in a view 100 high: above the offset goes to its top, below to its bottom, else unchanged.
    EXPECT_EQ(revealOffset(1, 46, 100, 100), 46);
    // Row 5 ends at 6 * 46 = 276, so the smallest offset that shows it whole in a view 100 high is
    // 176.
    EXPECT_EQ(revealOffset(5, 46, 0, 100), 6 * 46 - 100);
    // Row 2 covers 92 to 138, already inside the visible span of 50 to 150, so the offset stays.
    EXPECT_EQ(revealOffset(2, 46, 50, 100), 50);
}

TEST(ExplorerRules, NamesThatWouldLeaveTheFolderAreRefused)
{
    // The list covers the empty name, the two dot names, names with a separator, and names with a
    // NUL or a line feed. A separator or ".." could point outside the listed folder, and a NUL
    // would end a C path early.
    for (const QString& bad :
        {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("/etc"),
            QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("line\nfeed")})
        EXPECT_FALSE(isAcceptableEntryName(bad)) << bad.toStdString();
    // A leading dot, spaces and both kinds of quotes are legal in file names and have to pass.
    for (const QString& good : {QStringLiteral("a.jpg"), QStringLiteral(".nomedia"), QStringLiteral("it's \"x\"")})
        EXPECT_TRUE(isAcceptableEntryName(good)) << good.toStdString();
}

TEST(ExplorerRules, DownloadFolderIsTheSettingElseThePlatformsDownloads)
{
    EXPECT_EQ(downloadFolderFor(QStringLiteral("/data/in")), QStringLiteral("/data/in"));
    // A setting of blanks counts as not set, so it falls through to the platform's folder.
    EXPECT_EQ(
        downloadFolderFor(QStringLiteral("   ")), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));

    // This form takes the home and download folders as arguments, so each fallback can be checked
    // whatever the machine running the test has.
    const std::optional<QString> home = QStringLiteral("/home/u");
    struct Case {
        QString setting;
        std::optional<QString> home;
        QString downloads;
        QString folder;
    };
    // The order is the setting, then the platform's downloads, then Downloads under home, then
    // Downloads under the temporary folder. Blanks decide only whether the setting counts as set:
    // "/data/in " keeps its trailing space because a folder name may end in one.
    for (const Case& k : {
             Case{QStringLiteral("/data/in "), home, QStringLiteral("/dl"), QStringLiteral("/data/in ")}, // as set
             Case{QStringLiteral(" 	"), home, QStringLiteral("/dl"), QStringLiteral("/dl")},
             Case{QString(), home, QString(), QStringLiteral("/home/u/Downloads")},
             Case{QString(), std::nullopt, QString(), QDir::tempPath() + QStringLiteral("/Downloads")},
         })
        EXPECT_EQ(downloadFolderFor(k.setting, k.home, k.downloads), k.folder) << k.setting.toStdString();
}

TEST(ExplorerController, KeysFollowTheirTable)
{
    Page p;
    plant(p.at("Folder/inner.txt"));
    plant(p.at("b.txt"));
    plant(p.at("c.jpg"));
    p.load();
    // Folders sort before files, which fixes the row numbers used in the table: 0 is the folder, 1
    // is b.txt and 2 is c.jpg.
    ASSERT_EQ(namesOf(p.c), (QStringList{"Folder", "b.txt", "c.jpg"}));
    QSignalSpy renames(&p.c, &AndroidExplorerController::renameRequested);
    QSignalSpy deletes(&p.c, &AndroidExplorerController::deleteRequested);

    // selectedBefore is set up before the key is sent and -1 means no selection; handled is the
    // expected return value of handleKey.
    struct Row {
        int key;
        int selectedBefore;
        bool handled;
        int selectedAfter;
    };
    const std::vector<Row> rows{
        {Qt::Key_Escape, -1, false, -1},
        {Qt::Key_Escape, 1, true, -1},
        {Qt::Key_Return, -1, false, -1},
        {Qt::Key_F2, -1, false, -1},
        {Qt::Key_Delete, -1, false, -1},
        {Qt::Key_Down, -1, true, 0},
        {Qt::Key_Up, -1, true, 2},
        {Qt::Key_Up, 0, true, 0},
        {Qt::Key_Down, 2, true, 2},
        {Qt::Key_Down, 0, true, 1},
        {Qt::Key_Backspace, -1, true, -1}, // at the root: handled, nothing happens
        {Qt::Key_A, 1, false, 1},
        {Qt::Key_F2, 1, true, 1},
        {Qt::Key_Delete, 2, true, 2},
    };
    for (const Row& r : rows) {
        // Selecting afresh for each row keeps the rows independent, so one can be added or moved
        // without changing the others.
        p.c.select(r.selectedBefore);
        EXPECT_EQ(p.c.handleKey(r.key, 0), r.handled) << r.key << " from " << r.selectedBefore;
        EXPECT_EQ(p.c.selectedIndex(), r.selectedAfter) << r.key << " from " << r.selectedBefore;
        // The path is checked after every key, since none of the rows may navigate; Backspace has
        // no folder above the root to go to.
        EXPECT_EQ(p.c.path(), p.root);
    }
    // The table sends F2 and Delete twice each, once with no selection. A single signal of each
    // kind shows that the unselected presses asked for nothing.
    ASSERT_EQ(renames.size(), 1);
    // The signal carries the entry itself and not a row number, so its receiver does not depend on
    // the rows staying where they are.
    EXPECT_EQ(renames[0][0].value<AndroidFsEntry>().path, p.at("b.txt"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0][0].value<AndroidFsEntry>().path, p.at("c.jpg"));

    // Enter opens a folder; Backspace goes back up.
    p.c.select(0);
    EXPECT_TRUE(p.c.handleKey(Qt::Key_Enter, 0));
    // handleKey only starts the listing and returns, so the new path is checked after the wait.
    waitLoaded(p.c);
    EXPECT_EQ(p.c.path(), p.at("Folder"));
    EXPECT_TRUE(p.c.handleKey(Qt::Key_Backspace, 0));
    waitLoaded(p.c);
    EXPECT_EQ(p.c.path(), p.root);
}

TEST(ExplorerController, NoKeyCountsWhileLoading)
{
    Page p;
    plant(p.at("a.txt"));
    // The gate is shut by default, so the load below stays suspended and the controller stays in
    // its loading state.
    p.fs->gatedPath = p.root;
    (void)p.c.load(p.root);
    ASSERT_TRUE(p.c.loading());
    EXPECT_FALSE(p.c.handleKey(Qt::Key_Down, 0));
    // The gate has to open before the next load is awaited: that load lists the same gated folder
    // and would otherwise never finish.
    p.fs->open = true;
    runTask(p.c.load(p.root));
    EXPECT_TRUE(p.c.handleKey(Qt::Key_Down, 0));
}

TEST(ExplorerController, DetailsAndCountsFollowTheSelection)
{
    Page p;
    plant(p.at("A/one.txt"));
    plant(p.at("A/Two/x"));
    plant(p.at("B/x"));
    plant(p.at("c.txt"));
    p.load();

    // A right click selects without opening the details or counting the folder.
    p.c.selectForMenu(p.indexOf("B"));
    EXPECT_EQ(p.c.selectedIndex(), p.indexOf("B"));
    EXPECT_FALSE(p.c.detailsOpen());
    EXPECT_EQ(p.c.sideListings(), 0);

    // A click opens the details and counts a folder once per page.
    p.c.select(p.indexOf("A"));
    EXPECT_TRUE(p.c.detailsOpen());
    // The count comes from a listing that runs in the event loop, so it is read after the loop has
    // been drained.
    tavelo::test::drainEvents();
    // The direct children of A are one.txt and Two; the file inside Two is not counted.
    EXPECT_EQ(p.c.childCount(), 2);
    const int listings = p.c.sideListings();
    p.c.select(p.indexOf("c.txt"));
    p.c.select(p.indexOf("A"));
    tavelo::test::drainEvents();
    // Coming back to A uses the count already known, so the number of side listings stays as it
    // was.
    EXPECT_EQ(p.c.sideListings(), listings);

    // Once closed by the user, selecting does not open the details again.
    p.c.setDetailsOpen(false);
    p.c.select(p.indexOf("c.txt"));
    EXPECT_FALSE(p.c.detailsOpen());
    p.c.setDetailsOpen(true);
    EXPECT_TRUE(p.c.detailsOpen());
}

TEST(ExplorerController, ContextMenuWaitsAfterTheLastOneOpenedOrClosed)
{
    Page p;
    qint64 now = 1000;
    // The controller reads the time through this function, so the test moves time by changing a
    // number and never sleeps.
    p.c.setClock([&] { return now; });
    // True means that the menu may open. The first request has no earlier menu to wait for.
    EXPECT_TRUE(p.c.stampMenu());
    now += 299;
    // 1299 is 299 ms after the opening at 1000, one millisecond short of the wait.
    EXPECT_FALSE(p.c.stampMenu());
    p.c.menuClosed();
    now += 200;
    // The time is now 1499, which is 499 ms after the menu opened. A refusal here therefore needs
    // a wait that began again at 1299.
    EXPECT_FALSE(p.c.stampMenu()); // 200 ms after the close
    now += 100;
    // At 1599 the full 300 ms since the close have passed, so the limit itself is allowed.
    EXPECT_TRUE(p.c.stampMenu());
}

TEST(ExplorerController, ListingAFolderOpensEveryTreeNodeAboveIt)
{
    Page p;
    plant(p.at("a/b/c/file.txt"));
    plant(p.at("z/file.txt"));
    // The deep folder is loaded directly, without visiting its parents, so the controller has to
    // open the nodes above it by itself.
    p.load("a/b/c");
    // The tree's own listings of the parent folders go on after the load has ended.
    tavelo::test::drainEvents();
    for (const QString& node : {p.root, p.at("a"), p.at("a/b"), p.at("a/b/c")})
        EXPECT_TRUE(p.c.isExpanded(node)) << node.toStdString();
    // A sibling on the way is known and shown, but stays closed.
    EXPECT_FALSE(p.c.isExpanded(p.at("z")));
    QStringList shown;
    for (const QVariant& row : p.c.treeRows())
        shown << row.toMap().value("label").toString();
    // Rows run depth first: everything below a comes before its sibling z. The root is labelled
    // "Phone" instead of its folder name.
    EXPECT_EQ(shown, (QStringList{"Phone", "a", "b", "c", "z"}));

    // A known folder is not listed again; a closed node opens and lists its subfolders once.
    const int before = p.c.sideListings();
    // Closing and reopening a costs no listing, because its subfolders were already found on the
    // way down to c.
    runTask(p.c.toggleTree(p.at("a")));
    EXPECT_FALSE(p.c.isExpanded(p.at("a")));
    runTask(p.c.toggleTree(p.at("a")));
    EXPECT_EQ(p.c.sideListings(), before);
    // Three toggles open, close and reopen z. Only the first needs a listing, hence one more in
    // total.
    runTask(p.c.toggleTree(p.at("z")));
    runTask(p.c.toggleTree(p.at("z")));
    runTask(p.c.toggleTree(p.at("z")));
    EXPECT_EQ(p.c.sideListings(), before + 1);
}

TEST(ExplorerController, AListingThatEndsAfterANewerOneIsDropped)
{
    Page p;
    plant(p.at("slow/a.txt"));
    plant(p.at("fast/b.txt"));
    p.load();
    p.fs->gatedPath = p.at("slow");
    // The task is kept without being awaited: it has started and is suspended at the gate while
    // the next load runs to its end.
    auto slow = p.c.load(p.at("slow"));
    p.load("fast");
    // Opening the gate after the fast folder has loaded makes the older listing the last to
    // finish, the order in which it could overwrite the newer rows.
    p.fs->open = true;
    runTask(std::move(slow));
    // Both the path and the rows are checked, since a late result could replace either one alone.
    EXPECT_EQ(p.c.path(), p.at("fast"));
    EXPECT_EQ(namesOf(p.c), QStringList{"b.txt"});
}

TEST(ExplorerController, AnUnavailablePhoneShowsWhyAndRetryListsTheFolder)
{
    Page p;
    plant(p.at("a.txt"));
    p.refuse = AdbAvailability::deviceUnauthorized;
    // start returns no task to wait for, so draining the events lets its listing run.
    p.c.start();
    tavelo::test::drainEvents();
    EXPECT_TRUE(p.c.unavailable());
    EXPECT_EQ(p.c.unavailableTitle(), QStringLiteral("Allow this computer on the phone"));
    // The source reads refuse at the next request, so this alone makes the phone available.
    p.refuse.reset();
    // An empty path stands for the folder the page begins with, here the fixture's root.
    runTask(p.c.load({}));
    EXPECT_FALSE(p.c.unavailable());
    EXPECT_EQ(namesOf(p.c), QStringList{"a.txt"});
}

// A dialog or menu names an entry; a listing that lands while it is open moves the rows, and the operation still
// acts on the entry it named.
TEST(ExplorerController, OperationsActOnTheNamedEntryAfterAReload)
{
    Page p;
    plant(p.at("b.txt"), "B");
    plant(p.at("c.txt"), "C");
    plant(p.at("d.txt"), "D");
    p.load();
    QSignalSpy deletes(&p.c, &AndroidExplorerController::deleteRequested);
    p.c.select(p.indexOf("c.txt"));
    ASSERT_TRUE(p.c.handleKey(Qt::Key_Delete, 0));
    ASSERT_EQ(deletes.size(), 1);
    // The variant from the signal is kept the way a dialog would keep it until the user confirms.
    const QVariant named = deletes[0][0];
    // Taken from entries(), the form in which rows reach QML, and taken before the reload so that
    // it belongs to the older listing.
    const QVariant renamed = p.c.entries()[p.indexOf("b.txt")];

    // Meanwhile a folder appears at the top and the listing is taken again: every row below it moves down.
    plant(p.at("A folder/x.txt"));
    // c.txt was row 1 and is now row 2, while row 1 holds b.txt. Deleting by the remembered row
    // number would therefore remove the wrong file.
    p.load();
    ASSERT_EQ(namesOf(p.c), (QStringList{"A folder", "b.txt", "c.txt", "d.txt"}));

    // Remove and rename are started one after the other without waiting in between; the loop below
    // waits until a listing shows the result of both.
    p.c.remove(named);
    p.c.rename(renamed, QStringLiteral("e.txt"));
    ASSERT_TRUE(tavelo::test::pumpUntil([&] {
        return namesOf(p.c) == QStringList{"A folder", "d.txt", "e.txt"};
    })) << namesOf(p.c).join(',').toStdString();
    // The content proves that e.txt is the former b.txt and not another file under that name.
    EXPECT_EQ(contentOf(p.at("e.txt")), "B");
    EXPECT_EQ(contentOf(p.at("d.txt")), "D");
    EXPECT_TRUE(QFileInfo::exists(p.at("A folder/x.txt")));

    // Anything that is not an entry does nothing.
    p.c.remove(QVariant(1));
    p.c.remove(QVariant());
    EXPECT_TRUE(QFileInfo::exists(p.at("d.txt")));
}

TEST(ExplorerController, OperationsListAgainOnSuccessAndFailure)
{
    Page p;
    plant(p.at("a.txt"), "A");
    plant(p.at("gone.txt"));
    plant(p.at("Dir/inner/x.txt"));
    p.load();
    // Copied while the file is still listed; after it is deleted and the folder listed again,
    // there is no row to take it from.
    const AndroidFsEntry gone = p.c.entryList()[p.indexOf("gone.txt")];

    EXPECT_TRUE(runTask(p.c.renameEntry(p.c.entryList()[p.indexOf("a.txt")], QStringLiteral("b.txt"))));
    // The task ends after the folder has been listed again, so the new names can be read without
    // further waiting.
    EXPECT_EQ(namesOf(p.c), (QStringList{"Dir", "b.txt", "gone.txt"}));

    QFile::remove(p.at("gone.txt")); // changed behind the page's back: the rename fails, the listing follows
    EXPECT_FALSE(runTask(p.c.renameEntry(gone, QStringLiteral("back.txt"))));
    EXPECT_EQ(namesOf(p.c), (QStringList{"Dir", "b.txt"}));

    // Names that would leave the folder never reach the file system.
    for (const QString& bad : {QStringLiteral("../escaped.txt"), QStringLiteral(".."), QStringLiteral("x/y")}) {
        // The entry is looked up anew for each name, as a valid row that only the requested name
        // makes unacceptable.
        EXPECT_FALSE(runTask(p.c.renameEntry(p.c.entryList()[p.indexOf("b.txt")], bad))) << bad.toStdString();
        EXPECT_FALSE(runTask(p.c.makeFolder(bad))) << bad.toStdString();
    }
    // "../escaped.txt" relative to the root would land beside sdcard in the temporary folder, so
    // that is where the test looks.
    EXPECT_FALSE(QFileInfo::exists(p.dir.path() + QStringLiteral("/escaped.txt")));
    EXPECT_EQ(contentOf(p.at("b.txt")), "A");

    EXPECT_TRUE(runTask(p.c.makeFolder(QStringLiteral("New folder"))));
    // Creating a folder that exists counts as a failure, so the caller can tell that nothing new
    // was made.
    EXPECT_FALSE(runTask(p.c.makeFolder(QStringLiteral("New folder")))); // already there
    EXPECT_TRUE(QFileInfo(p.at("New folder")).isDir());

    // Dir holds a nested folder with a file, so removing it takes more than deleting an empty
    // folder.
    EXPECT_TRUE(runTask(p.c.removeEntry(p.c.entryList()[p.indexOf("Dir")]))); // recursive
    EXPECT_EQ(namesOf(p.c), (QStringList{"New folder", "b.txt"}));
}

TEST(ExplorerController, ACopyNeverReplacesAFileAndLeavesNothingOnFailure)
{
    Page p;
    QTemporaryDir downloads;
    plant(p.at("a.jpg"), "phone photo");
    plant(downloads.filePath("a.jpg"), "mine");
    p.load();
    // A copy of the entry, so it can be used again below after the file it names is gone.
    const AndroidFsEntry photo = p.c.entryList()[0];

    // On success the result is the path actually written, which can differ from the phone's name;
    // on failure it is empty.
    const auto placed = runTask(p.c.downloadEntry(photo, downloads.path()));
    ASSERT_TRUE(placed);
    EXPECT_EQ(QFileInfo(*placed).fileName(), QStringLiteral("a (2).jpg")); // the received-files rule
    EXPECT_EQ(contentOf(downloads.filePath("a.jpg")), "mine");
    EXPECT_EQ(contentOf(*placed), "phone photo");
    // The notice names the file and the folder as written.
    QStringList notices;
    // The hub is one instance for the whole process and may hold notices from earlier tests, so
    // the text is searched for among all of them.
    for (const auto& n : kit::NotificationHub::instance()->toasts())
        notices.append(n->title());
    EXPECT_TRUE(notices.contains(QStringLiteral("a (2).jpg copied to ") + QDir::toNativeSeparators(downloads.path())))
        << notices.join(u'|').toStdString();

    QFile::remove(p.at("a.jpg")); // the read fails
    EXPECT_FALSE(runTask(p.c.downloadEntry(photo, downloads.path())));
    // The same two files as after the first copy: the failed one added none. "a (2).jpg" sorts
    // first because a space comes before a dot.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files), (QStringList{"a (2).jpg", "a.jpg"}));
}

// The explorer over the ADB stack: a simulated phone whose storage is a fixture tree.
class ExplorerOnPhone : public ::testing::Test {
protected:
    // Runs once, before the first test of this fixture.
    static void SetUpTestSuite() { tavelo::test::wireLinkedCore(); }

    // Called by each test instead of SetUp, because the cut has to be chosen before the simulator
    // is built. It also gives the controller its file system, so it comes before any load.
    void start(std::optional<std::uint64_t> cutAfter = {})
    {
        ta::test::AdbDeviceSimulator::Options options;
        // With the whole file system as storage, a path on the simulated phone equals the path on
        // this machine, so tests can list a folder through ADB and check it directly with the same
        // at() path.
        options.storage = "/";
        options.disconnectAfterPulledBytes = cutAfter;
        _sim = std::make_unique<ta::test::AdbDeviceSimulator>(options);
        ta::test::useSimulatorAsPhone(_sim->port());
        _fs = std::make_shared<AdbFs>(_client, QStringLiteral("sim"), _root);
        // The lambda holds its own share of the file system instead of reaching back into the
        // fixture.
        c.setFileSystemSource([fs = _fs]() -> QCoro::Task<ExplorerFileSystem> {
            co_return ExplorerFileSystem{AdbAvailability::ready, fs};
        });
    }
    void SetUp() override
    {
        // Large enough for the cut at 100000 bytes, used by one test, to fall inside the file.
        plant(at("DCIM/Camera/IMG_0001.jpg"), QByteArray(300000, 'p'));
        plant(at("DCIM/Camera/IMG_0002.jpg"), "small");
        plant(at("Music/song.mp3"), "mp3");
        // Both kinds of quotes in one name check that names pass through the ADB stack unchanged.
        plant(at("Documents/it's \"quoted\".pdf"), "pdf");
        QDir().mkpath(at("Empty"));
        // The number is padded to three digits, giving file_000.txt to file_399.txt.
        for (int i = 0; i < 400; ++i)
            plant(at(QStringLiteral("Many/file_%1.txt").arg(i, 3, 10, QLatin1Char('0'))), "n");
    }
    // Runs before the members are destroyed, so the phone is unregistered while its simulator
    // still exists.
    void TearDown() override { ta::test::removeSimulatedPhone(); }

    QString at(const QString& relative) const { return _root + QLatin1Char('/') + relative; }

    QTemporaryDir _base, _keys, _downloads;
    // Initialised from _base, which therefore has to stay declared above it.
    const QString _root = _base.path() + QStringLiteral("/sdcard");
    std::unique_ptr<ta::test::AdbDeviceSimulator> _sim;
    // The client gets a temporary folder for its keys, so a run does not touch those of the user.
    AdbClient _client{_keys.path()};
    std::shared_ptr<AdbFs> _fs;
    // Declared last and so destroyed first, before the file system and the client that its
    // operations go through.
    AndroidExplorerController c;
};

TEST_F(ExplorerOnPhone, ListsRenamesCreatesDeletesAndCopies)
{
    start();
    runTask(c.load(_root));
    EXPECT_EQ(namesOf(c), (QStringList{"DCIM", "Documents", "Empty", "Many", "Music"}));
    runTask(c.load(at("Many")));
    // A folder of 400 entries checks that a long listing arrives complete.
    EXPECT_EQ(c.fileCount(), 400);
    runTask(c.load(at("Empty")));
    EXPECT_TRUE(c.entryList().isEmpty());

    runTask(c.load(at("Documents")));
    ASSERT_EQ(c.entryList().size(), 1);
    // The old and the new name both contain quotes, so source and target are tested together.
    EXPECT_TRUE(runTask(c.renameEntry(c.entryList()[0], QStringLiteral("it's \"renamed\".pdf"))));
    EXPECT_EQ(contentOf(at("Documents/it's \"renamed\".pdf")), "pdf");
    EXPECT_TRUE(runTask(c.makeFolder(QStringLiteral("New \"one\""))));
    EXPECT_TRUE(QFileInfo(at("Documents/New \"one\"")).isDir());

    runTask(c.load(at("DCIM/Camera")));
    const auto placed = runTask(c.downloadEntry(c.entryList()[0], _downloads.path()));
    ASSERT_TRUE(placed);
    // Comparing digests checks every byte and keeps a failure message short, where the raw 300000
    // bytes would flood it.
    EXPECT_EQ(QCryptographicHash::hash(contentOf(*placed), QCryptographicHash::Sha256),
        QCryptographicHash::hash(contentOf(at("DCIM/Camera/IMG_0001.jpg")), QCryptographicHash::Sha256));

    runTask(c.load(_root));
    // DCIM holds Camera with two photos, so this is a recursive delete through the phone.
    EXPECT_TRUE(runTask(c.removeEntry(c.entryList()[namesOf(c).indexOf("DCIM")])));
    EXPECT_FALSE(QFileInfo::exists(at("DCIM")));
}

// A rename never replaces: not a name the listing shows, nor one the phone made after the listing (a file or a
// folder, which mv would have moved the entry into); nothing changes and the notice says why.
TEST_F(ExplorerOnPhone, ARenameOntoATakenNameChangesNothingAndSaysSo)
{
    struct Case {
        const char* name;
        // Called between the listing and the rename, so the controller's rows do not know about
        // the name it creates.
        std::function<void(const QString& target)> makeAfterListing; // none: the listing already shows the name
    };
    const Case cases[] = {
        {"a file in the listing", nullptr},
        {"a file made after the listing", [](const QString& target) { plant(target, "theirs"); }},
        {"a folder made after the listing", [](const QString& target) { QDir().mkpath(target); }},
    };
    start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case works in a folder named after it, so nothing left by one case can be the taken
        // name of the next.
        const QString folder = at(QStringLiteral("Rename/") + QString::fromUtf8(k.name));
        plant(folder + QStringLiteral("/notes.txt"), "notes");
        if (!k.makeAfterListing)
            plant(folder + QStringLiteral("/report.pdf"), "theirs");
        runTask(c.load(folder));
        // The entry is kept from the listing taken before the conflicting name appears.
        const AndroidFsEntry notes = c.entryList()[namesOf(c).indexOf(QStringLiteral("notes.txt"))];
        if (k.makeAfterListing)
            k.makeAfterListing(folder + QStringLiteral("/report.pdf"));

        EXPECT_FALSE(runTask(c.renameEntry(notes, QStringLiteral("report.pdf"))));
        EXPECT_EQ(contentOf(folder + QStringLiteral("/notes.txt")), "notes");
        // For a folder, being empty shows that notes.txt was not moved into it; for a file, the
        // old content shows that it was not overwritten.
        if (QFileInfo(folder + QStringLiteral("/report.pdf")).isDir())
            EXPECT_TRUE(QDir(folder + QStringLiteral("/report.pdf")).isEmpty());
        else
            EXPECT_EQ(contentOf(folder + QStringLiteral("/report.pdf")), "theirs");
        const auto& toasts = kit::NotificationHub::instance()->toasts();
        // Stops the test before last() is called on an empty list.
        ASSERT_FALSE(toasts.isEmpty());
        // The wording is the same in all three cases, whether the conflict was in the listing or
        // appeared after it.
        EXPECT_EQ(toasts.last()->title(), QStringLiteral("\"report.pdf\" already exists here. Nothing was renamed."));
    }
    // A free name still renames.
    runTask(c.load(at(QStringLiteral("Rename/a file in the listing"))));
    // The first case left notes.txt in place, so the same entry can now be renamed to a name that
    // is free.
    EXPECT_TRUE(runTask(
        c.renameEntry(c.entryList()[namesOf(c).indexOf(QStringLiteral("notes.txt"))], QStringLiteral("free.txt"))));
    EXPECT_EQ(contentOf(at(QStringLiteral("Rename/a file in the listing/free.txt"))), "notes");
}

TEST_F(ExplorerOnPhone, APullCutMidFileFailsAndLeavesNoFile)
{
    // The simulator disconnects after 100000 pulled bytes, a third of the 300000 in the first
    // photo.
    start(100000);
    runTask(c.load(at("DCIM/Camera")));
    EXPECT_FALSE(runTask(c.downloadEntry(c.entryList()[0], _downloads.path())));
    // Hidden files are included, so a partial download under a dotted name would be found as well.
    EXPECT_TRUE(QDir(_downloads.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace tavelo::usb

namespace tavelo::usb {
namespace {

// The page drawn offscreen over a folder with photos whose previews are red and full pictures blue.
class ExplorerPageView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The App's registry: English texts, and settings whose download folder the page copies into.
        settings.load();
        settings.setDownloadDir(downloads.path());
        // Installed before the view is created, since the page takes its texts and settings from
        // here while it loads.
        shell::Providers::install(&providers);
        QImage blue(400, 300, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QImage red(160, 120, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The full picture is blue and the embedded preview red, so the colour of a drawn pixel
        // tells which of the two was used.
        const QByteArray photo = tavelo::test::exifPhoto(tavelo::test::jpegOf(blue), tavelo::test::jpegOf(red));
        for (int i = 1; i <= 3; ++i)
            plant(_root + QStringLiteral("/DCIM/Camera/IMG_%1.jpg").arg(i), photo);
        plant(_root + QStringLiteral("/Download/it's \"quoted\".txt"), "q");
        plant(_root + QStringLiteral("/Download/report.pdf"), "pdf");
        QDir().mkpath(_root + QStringLiteral("/Empty"));
        _fs = std::make_shared<tavelo::test::LocalDirFileSystem>(_root);

        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The engine takes ownership of the provider, so it is not deleted here.
        view->engine()->addImageProvider(shell::TintedSvgProvider::kId, new shell::TintedSvgProvider);
        view->setSource(QUrl::fromLocalFile(QStringLiteral(TAVELO_USB_TEST_DIR "/ExplorerHost.qml")));
        // On a QML error the first message is printed. The checks from here on are fatal because
        // the later steps use the pointers they verify.
        ASSERT_EQ(view->status(), QQuickView::Ready) << qPrintable(view->errors().value(0).toString());
        page = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("page"));
        ASSERT_NE(page, nullptr);
        // The page owns its controller; the test borrows it and replaces where its file system
        // comes from.
        c = page->property("controller").value<AndroidExplorerController*>();
        ASSERT_NE(c, nullptr);
        c->setFileSystemSource([this]() -> QCoro::Task<ExplorerFileSystem> {
            ExplorerFileSystem found;
            found.availability = refuse.value_or(AdbAvailability::ready);
            // A refused phone gives the state alone and leaves the file system null.
            if (!refuse)
                found.fileSystem = _fs;
            co_return found;
        });
        view->show();
        // Key events and focus checks need an active window.
        view->requestActivate();
    }
    void TearDown() override
    {
        // The view goes first: its items still use the providers until they are destroyed.
        view.reset();
        shell::Providers::install(nullptr);
    }

    // Lists the phone's root as the page does when it opens.
    void open()
    {
        runTask(c->load({}));
        settle();
    }

    void settle()
    {
        // One round is not enough, as a drained event can create items and a drawn frame can start
        // further loading. grabWindow forces the frame to be laid out and rendered.
        for (int i = 0; i < 5; ++i) {
            tavelo::test::drainEvents();
            view->grabWindow();
        }
    }
    void key(int k)
    {
        QTest::keyClick(view.get(), Qt::Key(k));
        settle();
    }
    // Saves the picture among the test artifacts and returns it, so a test can also check its
    // pixels. It settles first so that pending changes are drawn.
    QImage screenshot(const char* name)
    {
        settle();
        const QImage image = view->grabWindow();
        const QString dir = QStringLiteral(TAVELO_TEST_ARTIFACTS "/usb");
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + QStringLiteral("/explorer-%1.png").arg(QLatin1String(name))));
        return image;
    }
    // The item of that name among the page's visual descendants (delegates included).
    QQuickItem* item(const QString& name) const { return find(page, name); }
    // Searches depth first, beginning with the given item itself, and returns the first match or
    // null.
    static QQuickItem* find(QQuickItem* from, const QString& name)
    {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* hit = find(child, name))
                return hit;
        return nullptr;
    }
    void clickAt(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton, bool twice = false)
    {
        // A missing item ends this helper with a fatal failure before the pointer is used; the
        // calling test continues.
        ASSERT_NE(target, nullptr);
        // The click goes to the item's centre in window coordinates, so the item has to be within
        // the visible part of the view.
        const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        if (twice)
            QTest::mouseDClick(view.get(), button, {}, centre);
        else
            QTest::mouseClick(view.get(), button, {}, centre);
        settle();
    }

    QTemporaryDir _base, downloads;
    const QString _root = _base.path() + QStringLiteral("/sdcard");
    std::shared_ptr<tavelo::test::LocalDirFileSystem> _fs;
    std::optional<AdbAvailability> refuse; // the phone's answer while it is not ready
    // The order from here is needed: qmlSettings refers to settings, and providers points to
    // qmlSettings and texts.
    shell::SettingsNotifier settings{std::make_shared<tavelo::test::MemoryPreferenceStore>(), QStringLiteral("host")};
    shell::QmlAppSettings qmlSettings{settings};
    l10n::AppLocalizationsQml texts;
    shell::Providers providers{shell::Providers::Parts{.settings = &qmlSettings, .texts = &texts}};
    std::unique_ptr<QQuickView> view;
    // page and c belong to the view's object tree and are not valid after TearDown resets it.
    QQuickItem* page = nullptr;
    AndroidExplorerController* c = nullptr;
};

TEST_F(ExplorerPageView, BrowsesByMouseAndKeysWithThumbnailsDetailsAndMenu)
{
    open();
    EXPECT_EQ(namesOf(*c), (QStringList{"DCIM", "Download", "Empty"}));
    auto* status = item(QStringLiteral("statusCounts"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("3 folders, 0 files"));
    screenshot("list");

    // Double click opens a folder; Backspace goes back up; arrows and Enter open again.
    clickAt(item(QStringLiteral("row_Download")), Qt::LeftButton, true);
    waitLoaded(*c);
    settle();
    EXPECT_EQ(c->path(), _root + QStringLiteral("/Download"));
    EXPECT_NE(item(QStringLiteral("row_it's \"quoted\".txt")), nullptr);
    screenshot("download-folder");
    key(Qt::Key_Backspace);
    waitLoaded(*c);
    EXPECT_EQ(c->path(), _root);
    key(Qt::Key_Down);
    // Opening a folder clears the selection, so one press of Down lands on the first row, DCIM.
    EXPECT_EQ(c->selectedIndex(), 0);
    EXPECT_TRUE(c->detailsOpen());
    screenshot("details");
    key(Qt::Key_Return);
    waitLoaded(*c);
    EXPECT_EQ(c->path(), _root + QStringLiteral("/DCIM"));

    // The grid shows the photos' embedded previews (red), not the full pictures (blue).
    runTask(c->load(_root + QStringLiteral("/DCIM/Camera")));
    clickAt(item(QStringLiteral("gridButton")));
    QQuickItem* tile = nullptr;
    // The grid creates its tiles over several frames, so the tile is looked for again after each
    // round, up to a limit.
    for (int i = 0; i < 200 && !tile; ++i) {
        settle();
        tile = item(QStringLiteral("tile_IMG_1.jpg"));
    }
    ASSERT_NE(tile, nullptr);
    QQuickItem* thumb = find(tile, QStringLiteral("thumbnail"));
    ASSERT_NE(thumb, nullptr);
    // The thumbnail loads asynchronously; the screenshot waits for its stage to become 1, again
    // with a limit.
    for (int i = 0; i < 200 && thumb->property("stage").toInt() != 1; ++i)
        settle();
    const QImage grid = screenshot("grid");
    const QPoint centre = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() / 2)).toPoint();
    // The grabbed image is in device pixels and the item's position in logical ones. At a ratio of
    // 2, the point (50, 40) is pixel (100, 80).
    const QColor pixel = grid.pixelColor(centre * grid.devicePixelRatio());
    // Bounds are used instead of the exact colour because JPEG compression and scaling shift it
    // slightly.
    EXPECT_GT(pixel.red(), 200) << pixel.name().toStdString();
    EXPECT_LT(pixel.blue(), 80) << pixel.name().toStdString();

    // A right click opens the entry's menu; F2 asks for a name; Delete asks for a confirmation.
    clickAt(tile, Qt::RightButton);
    auto* menu = page->findChild<QObject*>(QStringLiteral("contextMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("visible").toBool());
    screenshot("context-menu");
    QMetaObject::invokeMethod(menu, "close");
    settle();
    // The list has the focus back once the menu is closed; without it, the F2 below would not
    // reach the page.
    EXPECT_TRUE(item(QStringLiteral("explorerBody"))->hasActiveFocus());
    key(Qt::Key_F2);
    auto* dialog = page->property("nameDialog").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    screenshot("rename");
    QMetaObject::invokeMethod(dialog, "close");
    settle();
    // Focus is set explicitly so that Delete goes to the list whatever closing the dialog did with
    // it.
    item(QStringLiteral("explorerBody"))->forceActiveFocus();
    key(Qt::Key_Delete);
    auto* confirm = page->property("confirmDialog").value<QObject*>();
    ASSERT_NE(confirm, nullptr);
    screenshot("delete-confirmation");
}

// Rename chosen in the right-click menu: the dialog holds the keyboard once the menu has closed, so Escape closes it
// (the selection stays) and Enter answers it (nothing is copied to the download folder).
TEST_F(ExplorerPageView, RenameFromTheMenuKeepsTheKeyboardInItsDialog)
{
    open();
    runTask(c->load(_root + QStringLiteral("/Download")));
    settle();
    QQuickItem* row = item(QStringLiteral("row_report.pdf"));
    ASSERT_NE(row, nullptr);
    qint64 clockMs = 0; // each menu opens well past the debounce of the one before
    c->setClock([&clockMs] { return clockMs; });
    // Returns a guarded pointer because closing may destroy the dialog; the pointer then becomes
    // null instead of dangling.
    const auto renameFromMenu = [&]() -> QPointer<QObject> {
        clockMs += 1000;
        clickAt(row, Qt::RightButton);
        // Searched from the window's content item, because an open popup is shown above the page
        // and not among the page's own items.
        clickAt(find(view->contentItem(), QStringLiteral("menuRename")));
        QPointer<QObject> dialog = page->property("nameDialog").value<QObject*>();
        EXPECT_FALSE(page->findChild<QObject*>(QStringLiteral("contextMenu"))->property("visible").toBool());
        return dialog;
    };

    QPointer<QObject> dialog = renameFromMenu();
    ASSERT_NE(dialog, nullptr);
    const int selected = c->selectedIndex();
    ASSERT_GE(selected, 0);
    auto* field = dialog->property("field").value<QQuickItem*>();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus());
    screenshot("rename-from-menu");
    key(Qt::Key_Escape);
    // Both ways of closing are accepted: the dialog is destroyed or it is merely hidden.
    EXPECT_TRUE(dialog.isNull() || !dialog->property("visible").toBool());
    // Had Escape reached the list instead, it would have cleared the selection to -1.
    EXPECT_EQ(c->selectedIndex(), selected);

    dialog = renameFromMenu();
    ASSERT_NE(dialog, nullptr);
    // The dialog selects "report" and leaves the extension out, so typing gives summary.pdf.
    for (const char letter : std::string("summary")) // replaces the selected base name
        QTest::keyClick(view.get(), letter);
    key(Qt::Key_Return);
    for (int i = 0; i < 2000 && !QFileInfo::exists(_root + QStringLiteral("/Download/summary.pdf")); ++i)
        tavelo::test::drainEvents();
    EXPECT_TRUE(QFileInfo::exists(_root + QStringLiteral("/Download/summary.pdf")));
    // Enter on a selected file in the list copies it, so an empty download folder shows that the
    // key stayed in the dialog.
    EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExplorerPageView, RetryUnderTheUnavailableAlertListsThePhoneOnceItIsAllowed)
{
    refuse = AdbAvailability::deviceUnauthorized;
    c->start();
    waitLoaded(*c);
    settle();
    ASSERT_TRUE(c->unavailable());
    EXPECT_EQ(c->unavailableTitle(), QStringLiteral("Allow this computer on the phone"));
    screenshot("unauthorized");

    // Nothing lists again by itself at this point; the click on the retry button does.
    refuse.reset(); // the user accepts on the phone
    clickAt(item(QStringLiteral("retryButton")));
    waitLoaded(*c);
    EXPECT_FALSE(c->unavailable());
    EXPECT_EQ(namesOf(*c), (QStringList{"DCIM", "Download", "Empty"}));
}

TEST_F(ExplorerPageView, CopiesGoToTheAppsDownloadFolderSettingAsItIsAtTheCopy)
{
    open();
    runTask(c->load(_root + QStringLiteral("/Download")));
    settle();
    QQuickItem* row = item(QStringLiteral("row_report.pdf"));
    ASSERT_NE(row, nullptr);
    // The search starts at the row, so the button found belongs to report.pdf and not to another
    // file.
    clickAt(find(row, QStringLiteral("copyButton")));
    const QString first = downloads.filePath(QStringLiteral("report.pdf"));
    // The copy runs in the background, so events are pumped until the file appears or the limit is
    // reached.
    for (int i = 0; i < 2000 && !QFileInfo::exists(first); ++i)
        tavelo::test::drainEvents();
    EXPECT_EQ(contentOf(first), "pdf");

    // The setting changed while the page is open: the next copy (Enter on the selected file) follows it.
    QTemporaryDir elsewhere;
    settings.setDownloadDir(elsewhere.path());
    clickAt(row);
    key(Qt::Key_Return);
    const QString second = elsewhere.filePath(QStringLiteral("report.pdf"));
    for (int i = 0; i < 2000 && !QFileInfo::exists(second); ++i)
        tavelo::test::drainEvents();
    EXPECT_EQ(contentOf(second), "pdf");
    // The first folder still holds its single copy, so the second one did not go to both places.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files), QStringList{"report.pdf"});
}

TEST_F(ExplorerPageView, AHeldArrowMovesTheSelectionByOne)
{
    open();
    key(Qt::Key_Down);
    ASSERT_EQ(c->selectedIndex(), 0);
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an auto-repeat. It is sent directly because
        // QTest::keyClick produces a fresh press and release.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QGuiApplication::sendEvent(view.get(), &repeat);
    }
    settle();
    // There are three rows, so repeats that counted would have moved the selection on to row 2.
    EXPECT_EQ(c->selectedIndex(), 0);
}

TEST_F(ExplorerPageView, TheDetailsPanelAsksForASelectionInThePagesTexts)
{
    open();
    // Opens the panel by its button with nothing selected, the state in which the hint is shown.
    clickAt(item(QStringLiteral("detailsButton")));
    ASSERT_TRUE(c->detailsOpen());
    QQuickItem* hint = item(QStringLiteral("detailsSelectItem"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Select a file or a folder"));
    screenshot("details-empty");

    // The hint found earlier is checked again without a new lookup, so its text has to change in
    // place.
    texts.setLanguage(QStringLiteral("de")); // the App's language changes: the page and its panel follow
    settle();
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("Wählen Sie eine Datei oder einen Ordner aus"));
    texts.setLanguage(QStringLiteral("en"));
}

} // namespace
} // namespace tavelo::usb
