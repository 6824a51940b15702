// The explorer's local side over temporary folders: listing (hidden names, links, order, errors), overlapping
// listings, delete, rename, new folder and import, with refusals and failures from a layer over the real calls.
#include "fake_transfer_service.h"
#include "features/file_explorer/file_explorer_notifier.h"
#include "qt_printers.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <cerrno>
#include <mutex>

namespace tavelo::explorer {
namespace {

using test::runTask;

// Every explorer operation here runs against real files in a temporary folder, and its outcome is
// read back from the explorer's state and from the disk. A fixture test builds a tree with the
// small file helpers, lists a folder, runs an operation to its end and then compares names, error
// text and file contents. The explorer reaches the disk through ScriptedFileSystem, which forwards
// to the system's calls unless a fault or a gate has been set for a path, so failures and slow
// listings happen on otherwise real files. Faults and gates therefore have to be in place before
// the operation starts. The sorting function and the choice of home folder are also checked
// directly, through tables of cases.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened reads as "<missing>", so a comparison tells an absent file from an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ReadWrite keeps the contents, whereas WriteOnly would truncate the file and spoil the sizes that
// the sorting test relies on.
void setModified(const QString& path, qint64 secs)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

// The target comes first and need not exist, which is how the tests make dangling links.
void link(const QString& target, const QString& at)
{
    ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

// The real calls, with chosen ones failing (by operation and path) or waiting for the test to open a gate.
class ScriptedFileSystem final : public ExplorerFileSystem {
public:
    // A fault matches when the operation name is equal and the path ends with the suffix. It stays
    // in force for later calls until the test replaces the list.
    struct Fault {
        QString operation; // "list", "copy", "remove", ...
        QString pathSuffix;
        int code;
        qint64 bytesFirst = 0; // copy: write these bytes of the source before failing
    };
    QList<Fault> faults;
    // Keys are full paths, not suffixes as in the faults. The semaphores belong to the test, so a
    // test that reuses the fixture clears this map before they go out of scope.
    QHash<QString, QSemaphore*> listGates; // folder -> gate the listing waits on
    mutable std::mutex mutex;

    FileStatus status(const QString& path, bool follow) const override { return real().status(path, follow); }
    QStringList list(const QString& dir) const override
    {
        // A folder without a gate yields a null pointer and does not wait. A gated one blocks the
        // calling thread until the test releases it, so the listing must run on another thread
        // than the test's, or the release would never be reached.
        if (QSemaphore* gate = listGates.value(dir))
            gate->acquire();
        check("list", dir);
        return real().list(dir);
    }
    void makeDirectory(const QString& path) const override
    {
        check("mkdir", path);
        real().makeDirectory(path);
    }
    // Files and folders share the operation name "remove", so a fault on a path works whichever of
    // the two it is.
    void removeFile(const QString& path) const override
    {
        check("remove", path);
        real().removeFile(path);
    }
    void removeDirectory(const QString& path) const override
    {
        check("remove", path);
        real().removeDirectory(path);
    }
    void renameNoReplace(const QString& from, const QString& to) const override { real().renameNoReplace(from, to); }
    void replace(const QString& from, const QString& to) const override { real().replace(from, to); }
    // A fault is matched on the source path, because the destination may be a temporary name that
    // a test cannot know. It leaves a real partial file at the destination before throwing: with
    // bytesFirst at 1000 and a 4096-byte source, 1000 bytes are written. Removing that file is
    // left to the caller.
    void copyFileData(const QString& from, const QString& to) const override
    {
        for (const Fault& f : faults) {
            if (f.operation == u"copy" && from.endsWith(f.pathSuffix)) {
                QFile in(from);
                QFile out(to);
                if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                    out.write(in.read(f.bytesFirst));
                throw FileSystemError(f.code, QStringLiteral("Cannot write \"%1\": No space left on device").arg(to));
            }
        }
        real().copyFileData(from, to);
    }

private:
    static const ExplorerFileSystem& real() { return ExplorerFileSystem::system(); }
    // The first matching fault throws, before the real call has touched the disk. The message
    // carries the path and the code, which the error tests expect to find again in the explorer's
    // text.
    void check(const char* operation, const QString& path) const
    {
        for (const Fault& f : faults)
            if (f.operation == QLatin1String(operation) && path.endsWith(f.pathSuffix))
                throw FileSystemError(f.code, QStringLiteral("Refused \"%1\" (OS error %2)").arg(path).arg(f.code));
    }
};

// Lists a folder and marks when the listing has ended.
QCoro::Task<void> listThenMark(FileExplorerNotifier& explorer, QString path, bool* done)
{
    // The path parameter is a copy held in the coroutine's frame, because callers pass a temporary
    // that is gone while the listing still runs. The explorer and the flag are not copied, so both
    // must outlive the task.
    auto listing = explorer.navigateLocal(path);
    co_await std::move(listing);
    *done = true;
}

// The explorer is declared last because it keeps a pointer to fs: members are destroyed in reverse
// order, so the file system and the service outlive it.
class LocalSideTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    test::FakeTransferService service;
    ScriptedFileSystem fs;
    FileExplorerNotifier explorer{service, FileExplorerNotifier::Options{.fileSystem = &fs, .listStartFolder = false}};

    QString at(const QString& rel) const { return tmp.filePath(rel); }
    // Names come in the order the state holds them, so comparing the list also checks the sorting.
    QStringList names() const
    {
        QStringList out;
        for (const auto& e : explorer.state().localEntries)
            out << e.name;
        return out;
    }
    // No message reads as an empty string, so a comparison with "" checks that no error is shown.
    QString error() const { return explorer.state().errorMessage.value_or(QString()); }
    void open(const QString& rel) { runTask(explorer.navigateLocal(at(rel))); }
};

TEST_F(LocalSideTest, listsFoldersFirstWithHiddenNamesOnlyWhenShownAndLinksAsWhatTheyPointTo)
{
    writeFile(at("d/b.txt"), "12345");
    writeFile(at("d/A.txt"), "1");
    writeFile(at("d/.hidden"), "");
    QDir().mkpath(at("d/zfolder"));
    QDir().mkpath(at("elsewhere"));
    link(at("elsewhere"), at("d/folder-link"));
    link(at("nowhere"), at("d/dangling"));
    open("d");

    // Folders come first, with the link to a folder among them, then files without regard to case:
    // "A.txt" before "b.txt". ".hidden" is absent until hidden names are switched on.
    EXPECT_EQ(names(), (QStringList{"folder-link", "zfolder", "A.txt", "b.txt", "dangling"}));
    EXPECT_FALSE(explorer.state().isLoadingLocal);
    const auto& entries = explorer.state().localEntries;
    EXPECT_TRUE(entries[0].isDir); // the link shows as the folder it points to
    EXPECT_FALSE(entries[4].isDir); // a dangling link is still listed
    EXPECT_EQ(entries[3].size, 5);

    explorer.toggleHiddenFiles();
    // The new listing arrives later, so the event loop is pumped until the hidden name shows up.
    ASSERT_TRUE(test::pumpUntil([&] { return names().contains(".hidden"); }));
    EXPECT_EQ(names().first(2), (QStringList{"folder-link", "zfolder"}));
}

TEST_F(LocalSideTest, sortKeysFlipOnlyTheSameKeyAndKeepFoldersFirst)
{
    writeFile(at("s/b"), "xxx");
    writeFile(at("s/a"), "xxxxxxx");
    writeFile(at("s/C"), "x");
    QDir().mkpath(at("s/Z"));
    QDir().mkpath(at("s/y"));
    // Sizes (b 3, a 7, C 1) and times (b, then C, then a) are chosen so that name, size and date
    // each give a different order, and a sort by the wrong key shows.
    setModified(at("s/b"), 1'000'000);
    setModified(at("s/a"), 3'000'000);
    setModified(at("s/C"), 2'000'000);
    open("s");

    struct Step {
        FileSortBy key;
        bool ascending;
        QStringList files; // the folders always come first
    };
    // The steps build on one another, starting from name ascending. Coming back to name in the
    // last step starts ascending again, although name was left descending in the first.
    const Step steps[] = {
        {FileSortBy::name, false, {"C", "b", "a"}}, // the active key flips
        {FileSortBy::size, true, {"C", "b", "a"}}, // another key starts ascending
        {FileSortBy::size, false, {"a", "b", "C"}},
        {FileSortBy::date, true, {"b", "C", "a"}},
        {FileSortBy::name, true, {"a", "b", "C"}},
    };
    for (const Step& step : steps) {
        explorer.setSortBy(step.key);
        // No pumping is needed before these checks: the entries already held are sorted again
        // within setSortBy.
        EXPECT_EQ(explorer.state().sortAscending, step.ascending);
        const QStringList all = names();
        EXPECT_EQ(all.mid(2), step.files) << int(step.key);
        // The two folders are compared as a set, since which of them leads depends on the key and
        // direction.
        EXPECT_EQ(QSet<QString>(all.begin(), all.begin() + 2), (QSet<QString>{"Z", "y"}));
    }

    // The listing is put in order on the pool: an order chosen while it runs is the one it arrives in.
    QSemaphore gate;
    fs.listGates = {{at("s"), &gate}};
    bool listed = false;
    // The listing is now held at the gate with name ascending chosen. The change to size must
    // decide the result: size gives C, b, a, where the earlier choice would have given a, b, C.
    auto listing = listThenMark(explorer, at("s"), &listed);
    explorer.setSortBy(FileSortBy::size); // name ascending before, size ascending now
    gate.release();
    ASSERT_TRUE(test::pumpUntil([&] { return listed; }));
    EXPECT_EQ(names().mid(2), (QStringList{"C", "b", "a"}));
    fs.listGates.clear();
}

// Names are compared lower-cased, code unit by code unit: no locale, and ties keep the order they were listed in.
TEST(SortEntries, lowerCasedNamesByCodeUnitFoldersFirstBothWays)
{
    const auto entry = [](const char* name, bool isDir, qint64 size = 0) {
        return lan::LocalFileEntry{.name = QString::fromUtf8(name), .path = {}, .isDir = isDir, .size = size};
    };
    // The names pin down the comparison: "_" sorts before letters only if they are lower-cased,
    // "a10" precedes "a9" because "1" is less than "9", and the accented name follows plain
    // letters. "b" and "B" tie, so "b" stays ahead in both directions, and descending is not
    // simply ascending reversed.
    const QList<lan::LocalFileEntry> listed{entry("b", false), entry("\xc3\xa9t\xc3\xa9", false), entry("B", false),
        entry("_x", false), entry("Zeta", true), entry("a10", false), entry("a9", false), entry("alpha", true)};
    const struct {
        FileSortBy key;
        bool ascending;
        QStringList order;
    } cases[] = {
        {FileSortBy::name, true, {"alpha", "Zeta", "_x", "a10", "a9", "b", "B", "\u00e9t\u00e9"}},
        {FileSortBy::name, false, {"Zeta", "alpha", "\u00e9t\u00e9", "b", "B", "a9", "a10", "_x"}},
        {FileSortBy::size, false, {"Zeta", "alpha", "b", "\u00e9t\u00e9", "B", "_x", "a10", "a9"}}, // all ties
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, because sorting works in place and ties depend on
        // the order beforehand.
        QList<lan::LocalFileEntry> entries = listed;
        FileExplorerNotifier::sortEntries(entries, c.key, c.ascending);
        QStringList order;
        for (const auto& e : std::as_const(entries))
            order << e.name;
        EXPECT_EQ(order, c.order) << int(c.key) << c.ascending;
    }
}

TEST_F(LocalSideTest, listingErrorsTable)
{
    QDir().mkpath(at("locked"));
    open("locked");
    const QString before = explorer.state().localPath;

    // A folder that does not exist leaves the shown path alone. One that exists but cannot be
    // read, as in the table below, becomes the current folder with no entries.
    runTask(explorer.navigateLocal(at("gone")));
    EXPECT_EQ(error(), "Directory does not exist: " + at("gone"));
    EXPECT_EQ(explorer.state().localPath, before); // the previous folder stays

    struct Case {
        int code;
        QString expected;
    };
    const Case cases[] = {
        {EACCES, "Access denied to \"" + at("locked") + "\". Check that the folder's permissions let you read it."},
        {EPERM, "Access denied to \"" + at("locked") + "\". Check that the folder's permissions let you read it."},
        {EIO, "Cannot read directory: Refused \"" + at("locked") + "\" (OS error 5)"},
    };
    // With a file in the folder, an empty entry list shows that the refused listing did not get
    // through.
    writeFile(at("locked/f"), "");
    for (const Case& c : cases) {
        fs.faults = {{"list", "/locked", c.code}};
        open("locked");
        EXPECT_EQ(error(), c.expected);
        EXPECT_EQ(explorer.state().localPath, at("locked"));
        EXPECT_TRUE(explorer.state().localEntries.isEmpty());
        EXPECT_FALSE(explorer.state().isLoadingLocal);
    }
}

TEST_F(LocalSideTest, overlappingListingsStoreOnlyTheLaterWhicheverEndsFirst)
{
    writeFile(at("first/one"), "");
    writeFile(at("second/two"), "");
    for (const bool laterEndsFirst : {true, false}) {
        QSemaphore firstGate, secondGate;
        fs.listGates = {{at("first"), &firstGate}, {at("second"), &secondGate}};
        bool firstDone = false, secondDone = false;
        // Both listings are started before either gate opens, so they overlap, and the second call
        // is the one whose result must stay.
        auto a = listThenMark(explorer, at("first"), &firstDone);
        auto b = listThenMark(explorer, at("second"), &secondDone);
        (laterEndsFirst ? secondGate : firstGate).release();
        // The second gate opens only after the first listing has ended, which fixes the order of
        // the endings.
        ASSERT_TRUE(test::pumpUntil([&] { return laterEndsFirst ? secondDone : firstDone; }));
        (laterEndsFirst ? firstGate : secondGate).release();
        ASSERT_TRUE(test::pumpUntil([&] { return firstDone && secondDone; }));
        EXPECT_EQ(explorer.state().localPath, at("second"));
        EXPECT_EQ(names(), QStringList{"two"});
        EXPECT_FALSE(explorer.state().isLoadingLocal);
        fs.listGates.clear();
    }
}

TEST_F(LocalSideTest, deleteRemovesTreesAndLinksButNeverWhatALinkPointsTo)
{
    writeFile(at("w/tree/deep/f"), "x");
    writeFile(at("keep/precious"), "p");
    link(at("keep"), at("w/link-to-folder"));
    link(at("keep/precious"), at("w/link-to-file"));
    open("w");
    // A path that is already absent counts as deleted and raises no error.
    runTask(explorer.deleteLocal({at("w/tree"), at("w/link-to-folder"), at("w/link-to-file"), at("w/absent")}));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(error(), "");
    EXPECT_EQ(readFile(at("keep/precious")), "p");

    // The first failure stops: later paths stay, and so does the selection.
    writeFile(at("w/a"), "");
    writeFile(at("w/b"), "");
    writeFile(at("w/c"), "");
    open("w");
    explorer.selectLocal(at("w/a"));
    // "a" is removed before the refusal on "b", and "c" is never reached. The selection still
    // names "a" although its file is gone.
    fs.faults = {{"remove", "/w/b", EACCES}};
    runTask(explorer.deleteLocal({at("w/a"), at("w/b"), at("w/c")}));
    EXPECT_TRUE(error().startsWith("Delete failed: Refused")) << error().toStdString();
    EXPECT_FALSE(QFile::exists(at("w/a")));
    EXPECT_TRUE(QFile::exists(at("w/c")));
    EXPECT_EQ(explorer.state().selectedLocalPaths, QSet<QString>{at("w/a")});
}

TEST_F(LocalSideTest, renameRefusesNamesThatLeaveTheFolderOrReplaceAnEntry)
{
    writeFile(at("r/a"), "a");
    writeFile(at("r/taken"), "t");
    open("r");
    // The last name holds a null character, at which a system call taking a C string would stop
    // and see only "x".
    const QString refusals[] = {"", ".", "..", "../x", "a/b", QString("x") + QChar(0) + "y"};
    for (const QString& name : refusals) {
        runTask(explorer.renameLocal(at("r/a"), name));
        EXPECT_TRUE(error().startsWith("Rename failed: ")) << name.toStdString();
    }
    runTask(explorer.renameLocal(at("r/a"), "taken"));
    EXPECT_TRUE(error().startsWith("Rename failed: Cannot rename to")) << error().toStdString();
    EXPECT_EQ(readFile(at("r/taken")), "t");
    EXPECT_EQ(readFile(at("r/a")), "a");
    // Only "r" may be in the parent folder: had "../x" been accepted, the file would have turned
    // up here.
    EXPECT_EQ(QDir(at(".")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"r"});

    // The leading space is kept, not trimmed, and the successful rename clears the earlier error.
    runTask(explorer.renameLocal(at("r/a"), " new name"));
    EXPECT_EQ(names(), (QStringList{" new name", "taken"}));
    EXPECT_EQ(error(), "");
}

TEST_F(LocalSideTest, createDirectoryAcceptsAnExistingFolderButNotAFile)
{
    writeFile(at("c/file"), "");
    QDir().mkpath(at("c/folder"));
    open("c");
    runTask(explorer.createDirectory("folder"));
    EXPECT_EQ(error(), "");
    runTask(explorer.createDirectory("new"));
    // The new folder shows without another call to open, because creating it lists the folder
    // again.
    EXPECT_EQ(names(), (QStringList{"folder", "new", "file"}));
    runTask(explorer.createDirectory("file"));
    EXPECT_TRUE(error().startsWith("Create folder failed: ")) << error().toStdString();
}

TEST_F(LocalSideTest, importReplacesFilesMergesFoldersAndEndsOnLinkLoops)
{
    writeFile(at("dst/same.txt"), "old");
    writeFile(at("dst/box/kept"), "kept");
    writeFile(at("src/same.txt"), "new");
    writeFile(at("src/box/added"), "added");
    writeFile(at("src/box/inner/deep"), "deep");
    // Following this link leads from box to inner to loop and back to box, so a copy that followed
    // links blindly would never end.
    link(at("src/box"), at("src/box/inner/loop")); // back to an ancestor
    link(at("missing"), at("src/box/dangling"));
    open("dst");
    runTask(explorer.importFromOS({at("src/same.txt"), at("src/box")}));

    EXPECT_EQ(error(), "");
    EXPECT_EQ(readFile(at("dst/same.txt")), "new");
    EXPECT_EQ(readFile(at("dst/box/kept")), "kept");
    EXPECT_EQ(readFile(at("dst/box/added")), "added");
    EXPECT_EQ(readFile(at("dst/box/inner/deep")), "deep");
    // The copy must not have gone down into the ancestor a second time.
    EXPECT_FALSE(QFileInfo::exists(at("dst/box/inner/loop/inner")));
    EXPECT_FALSE(QFileInfo::exists(at("dst/box/dangling")));
    EXPECT_EQ(names(), (QStringList{"box", "same.txt"}));
}

TEST_F(LocalSideTest, importRefusesAFolderDroppedIntoItselfAndGoesOnAfterAFailure)
{
    writeFile(at("top/sub/f"), "f");
    writeFile(at("top/other.txt"), "o");
    open("top/sub");
    // "top" contains the folder being shown, so copying it would keep adding to its own source. It
    // is refused, the next item is still copied, and the refusal remains as the error afterwards.
    runTask(explorer.importFromOS({at("top"), at("top/other.txt")}));
    EXPECT_EQ(error(), "Copy failed: top: Cannot copy a folder into itself");
    EXPECT_EQ(names(), (QStringList{"f", "other.txt"}));
    EXPECT_FALSE(QFileInfo::exists(at("top/sub/top")));
}

TEST_F(LocalSideTest, aCopyFailingHalfWayLeavesTheOriginalAndNoPartialFile)
{
    writeFile(at("in/big.bin"), QByteArray(4096, 'n'));
    writeFile(at("in/next.txt"), "next");
    writeFile(at("out/big.bin"), "original");
    // The copy of big.bin stops after 1000 of 4096 bytes. Written straight over the target, those
    // bytes would have destroyed "original".
    fs.faults = {{"copy", "/in/big.bin", ENOSPC, 1000}};
    open("out");
    runTask(explorer.importFromOS({at("in/big.bin"), at("in/next.txt")}));

    EXPECT_TRUE(error().startsWith("Copy failed: big.bin: Cannot write")) << error().toStdString();
    EXPECT_EQ(readFile(at("out/big.bin")), "original");
    EXPECT_EQ(readFile(at("out/next.txt")), "next");
    // Hidden names are included so that a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(at("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        (QStringList{"big.bin", "next.txt"}));
}

TEST_F(LocalSideTest, startFolderAndGoingUp)
{
    struct Case {
        std::optional<QString> home, profile;
        QString expected;
    };
    const QString parentOfTemp = QFileInfo(QDir::tempPath()).absolutePath();
    // The second variable counts only when HOME is unset, and the last resort is the parent of the
    // temporary folder, such as "/" for "/tmp".
    const Case cases[] = {
        {tmp.path(), at("elsewhere"), tmp.path()},
        {std::nullopt, tmp.path(), tmp.path()},
        {at("absent"), tmp.path(), parentOfTemp}, // a HOME that names nothing does not fall back
        {std::nullopt, std::nullopt, parentOfTemp},
    };
    for (const Case& c : cases) {
        FileExplorerNotifier e(service,
            {.environment = [&](const char* name) { return QByteArray(name) == "HOME" ? c.home : c.profile; },
                .listStartFolder = false});
        EXPECT_EQ(e.userHomeDirectory(), c.expected);
    }
    runTask(explorer.navigateLocal("/"));
    // Going up from the root stays at the root.
    runTask(explorer.navigateLocalUp());
    EXPECT_EQ(explorer.state().localPath, "/");
}

} // namespace
} // namespace tavelo::explorer
