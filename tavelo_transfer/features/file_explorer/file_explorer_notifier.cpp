/*
 * Drives a two-pane file explorer: it lists and changes local folders, browses a remote device's
 * folders through the transfer service, and tracks uploads and downloads as operations. Blocking
 * local calls go through onPool, which hands errors back as values; the coroutine then builds a
 * new state with copyWith and _publish swaps it in and emits stateChanged. Each side has a
 * generation counter, so a listing overtaken by a newer navigation is dropped. Coroutines can
 * outlive the notifier, so they copy the shared _alive flag before waiting and test it before
 * touching members again. An operation is published first, then run under a cancel handle, and
 * ended through _finishOp, which leaves a cancelled one as it is.
 */
#include "features/file_explorer/file_explorer_notifier.h"

#include "services/records/errors.h"
#include "services/transfer_service.h"
#include "services/transfers/transfer_progress_stream.h"

#include <qcoro/qcorofuture.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>
#include <vector>

namespace tavelo::explorer {
namespace {

using lan::LocalFileEntry;

// The code is the OS error number taken from a FileSystemError, or 0 when any other std::exception
// ended the work.
struct Failure {
    int code = 0;
    QString text;
};

// When failure is set, value is only a default-constructed T, so test failure before reading
// value. T can't be void, which is why work with nothing to return gives back an int 0.
template <typename T> struct Outcome {
    T value{};
    std::optional<Failure> failure;
};

// Runs file-system work on the thread pool; its failure comes back as a value.
template <typename F> QCoro::Task<Outcome<std::invoke_result_t<F>>> onPool(F work)
{
    using T = std::invoke_result_t<F>;
    // The job owns its work by move, so nothing in it refers to the coroutine's frame. Both
    // handlers turn the exception into a value on the pool thread, so code awaiting onPool tests
    // failure and needs no try block for these errors.
    auto future = QtConcurrent::run([work = std::move(work)]() -> Outcome<T> {
        try {
            return Outcome<T>{work(), std::nullopt};
        } catch (const FileSystemError& e) {
            return Outcome<T>{T{}, Failure{e.code, QString::fromStdString(e.what())}};
        } catch (const std::exception& e) {
            return Outcome<T>{T{}, Failure{0, QString::fromStdString(e.what())}};
        }
    });
    co_return co_await future;
}

// The test for a trailing slash keeps the root right: "/" and "a" give "/a", not "//a".
QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Trailing slashes go first, since "/a/b/" would otherwise end in an empty section; it gives "b".
// The size test keeps a lone "/" from being chopped to nothing, and its last component is the
// empty string.
QString lastComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.section(u'/', -1);
}

// Works on the text of the path and doesn't resolve links; a relative path is taken from the
// current directory. The root is its own parent, and makeDirectories and navigateLocalUp rely on
// that to stop climbing.
QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

using Kind = FileStatus::Kind;

// Keeps two outcomes apart that navigateLocal shows differently: exists is false when the path
// isn't a folder, and listError is set when the folder is there but its names couldn't be read. In
// both cases entries is empty.
struct Listing {
    bool exists = true;
    std::optional<Failure> listError;
    QList<LocalFileEntry> entries;
};

Listing listFolder(const ExplorerFileSystem& fs, const QString& path, bool showHidden)
{
    Listing out;
    // Links are followed, so a link to a folder opens like the folder. A throw from this call
    // isn't caught here: it leaves through onPool as a Failure, the third outcome navigateLocal
    // handles.
    if (fs.status(path, true).kind != Kind::directory) {
        out.exists = false;
        return out;
    }
    QStringList names;
    try {
        names = fs.list(path);
    } catch (const FileSystemError& e) {
        out.listError = Failure{e.code, QString::fromStdString(e.what())};
        return out;
    }
    out.entries.reserve(names.size());
    for (const QString& name : std::as_const(names)) {
        // Hidden means a leading dot, and such names are dropped before their status is asked for,
        // which saves a call for each.
        if (!showHidden && name.startsWith(u'.'))
            continue;
        const QString full = joined(path, name);
        // An entry that vanished after the names were read comes back as notFound and stays in the
        // list with size 0 and isDir false.
        const FileStatus s = fs.status(full, true); // an unreadable status lists as a plain entry
        out.entries.append(LocalFileEntry{.name = name,
            .path = full,
            .isDir = s.kind == Kind::directory,
            .size = s.kind == Kind::notFound ? 0 : s.size,
            .modified = s.modified});
    }
    return out;
}

// Deletes depth first, because removeDirectory takes only an empty folder. The status is asked
// without following links, so a link to a folder goes to removeFile and the folder it points to
// keeps its contents. A throw stops the walk, and what was deleted before it stays deleted.
void removeTree(const ExplorerFileSystem& fs, const QString& path)
{
    if (fs.status(path, false).kind == Kind::directory) {
        for (const QString& name : fs.list(path))
            removeTree(fs, joined(path, name));
        fs.removeDirectory(path);
    } else {
        fs.removeFile(path);
    }
}

// Copies a file beside the target under a temporary name and renames it over the target once complete, so a
// failed copy leaves the target as it was.
void copyFileSafely(const ExplorerFileSystem& fs, const QString& source, const QString& target)
{
    // The temporary name sits in the target's own folder so that the final step is a rename within
    // that folder. For "/d/a.txt" and the random value 0x1f it is "/d/.a.txt.0000001f.part"; the
    // leading dot also keeps it out of listings that leave out hidden files.
    const QString temp = joined(folderOf(target),
        QStringLiteral(".%1.%2.part")
            .arg(lastComponent(target))
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    try {
        fs.copyFileData(source, temp);
        fs.replace(temp, target);
    } catch (...) {
        // A failure to clean up is swallowed, because the temporary file may never have been made
        // and the caller needs the first error. The throw below passes on that first exception.
        try {
            fs.removeFile(temp);
        } catch (const FileSystemError&) {
        }
        throw;
    }
}

// Climbs until it meets an existing folder or the root, then creates the missing folders from the
// top down on the way back.
void makeDirectories(const ExplorerFileSystem& fs, const QString& path)
{
    if (fs.status(path, true).kind == Kind::directory)
        return;
    const QString parent = folderOf(path);
    if (parent != path)
        makeDirectories(fs, parent);
    try {
        fs.makeDirectory(path);
    } catch (const FileSystemError& e) {
        // Something else may have created the folder between the status call and this one. EEXIST
        // is fine if a folder, or a link to one, is there now; a file in its place is still an
        // error.
        if (e.code != EEXIST || fs.status(path, true).kind != Kind::directory)
            throw;
    }
}

using FolderKey = std::pair<quint64, quint64>;

// Copies a folder into target, merging with what is there; links are followed, but never into a folder that is
// already on the walk.
void copyDirectory(
    const ExplorerFileSystem& fs, const QString& source, const QString& target, std::set<FolderKey>& onWalk)
{
    const FileStatus self = fs.status(source, true);
    const FolderKey key{self.device, self.inode};
    // The set holds only the folders between the start and this one, known by device and inode, so
    // a link back to an ancestor ends here, before any folder is made for it. Paths couldn't show
    // this, as each turn of the loop gives a longer path.
    if (!onWalk.insert(key).second)
        return;
    makeDirectories(fs, target);
    for (const QString& name : fs.list(source)) {
        const QString from = joined(source, name);
        // Because the status follows links, a link is copied as the file or folder it points to.
        // Other kinds, such as a link with no target, are skipped without an error.
        const FileStatus s = fs.status(from, true);
        if (s.kind == Kind::directory)
            copyDirectory(fs, from, joined(target, name), onWalk);
        else if (s.kind == Kind::file)
            copyFileSafely(fs, from, joined(target, name));
    }
    // Taking the key out again lets two sibling links to the same folder both be copied; only a
    // loop is refused. After a throw the key stays, which does no harm since importOne drops the
    // set with the failed import.
    onWalk.erase(key);
}

// Whether `inner` is `outer` or lies inside it, both resolved.
bool isWithin(const QString& inner, const QString& outer)
{
    // canonicalFilePath is empty for a path that doesn't exist, and the answer is then false. The
    // added slash makes the prefix end at a component: "/a/bc" isn't inside "/a/b", while "/a/b/c"
    // is.
    const QString a = QFileInfo(inner).canonicalFilePath();
    const QString b = QFileInfo(outer).canonicalFilePath();
    return !a.isEmpty() && !b.isEmpty() && (a == b || a.startsWith(b.endsWith(u'/') ? b : b + u'/'));
}

// Copies one dropped file or folder into `destination`.
int importOne(const ExplorerFileSystem& fs, const QString& path, const QString& destination)
{
    const QString name = lastComponent(path);
    const QString target = joined(destination, name);
    const FileStatus s = fs.status(path, true);
    if (s.kind == Kind::file) {
        // A file dropped on the folder it already lies in is left alone. When the target doesn't
        // exist yet its canonical path is empty, so it differs from the source and the copy goes
        // ahead.
        if (QFileInfo(target).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
            copyFileSafely(fs, path, target);
    } else if (s.kind == Kind::directory) {
        // With the destination inside the source, as in copying "/a" into "/a/b", the walk would
        // meet its own output while it is still writing it.
        if (isWithin(destination, path))
            throw FileSystemError(EINVAL, QStringLiteral("Cannot copy a folder into itself"));
        std::set<FolderKey> onWalk;
        copyDirectory(fs, path, target, onWalk);
    }
    return 0;
}

// A service failure as the user reads it ("Exception: Not found").
QString failureText(const std::exception& e)
{
    if (const auto* lan = dynamic_cast<const lan::LanError*>(&e))
        return lan->displayText();
    return QString::fromStdString(e.what());
}

// Doesn't look for a slash: renameLocal tests for one itself, and downloadFile passes only the
// text after the last slash.
bool isInvalidName(const QString& name)
{
    return name.isEmpty() || name == u"." || name == u".." || name.contains(QChar(0));
}

} // namespace

// The notifier keeps references to the service and to any file system or clock given in the
// options, so these must outlive it. Pool jobs also carry a plain pointer to the file system, so
// it must outlive a job still running when the notifier is gone.
FileExplorerNotifier::FileExplorerNotifier(lan::TransferService& service, Options options, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _fs(options.fileSystem ? *options.fileSystem : ExplorerFileSystem::system())
    , _clock(options.clock ? *options.clock : static_cast<const Clock&>(SystemClock::instance()))
    , _options(std::move(options))
{
    // An unset variable gives no value while one set to an empty string gives an empty string, and
    // userHomeDirectory treats the two differently.
    if (!_options.environment)
        _options.environment = [](const char* name) -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet(name))
                return std::nullopt;
            return qEnvironmentVariable(name);
        };
    // Queued, so the first listing starts from the event loop after the constructor has returned,
    // which leaves its creator time to connect to stateChanged. Qt drops the call if the notifier
    // is destroyed before then.
    if (_options.listStartFolder)
        QMetaObject::invokeMethod(
            this, [this] { (void)navigateLocal(userHomeDirectory()); }, Qt::QueuedConnection);
}

// Suspended coroutines hold their own copy of this shared flag. When they resume they read it
// there, without touching the destroyed object, and return.
FileExplorerNotifier::~FileExplorerNotifier()
{
    *_alive = false;
}

// Replaces the whole state, so a pointer or reference into the old one, such as the result of _op,
// may dangle afterwards. Directly connected slots run inside the emit and may call back into the
// notifier.
void FileExplorerNotifier::_publish(FileExplorerState next)
{
    _state = std::move(next);
    Q_EMIT stateChanged();
}

// USERPROFILE is asked for only when HOME is unset; a HOME that is empty or not a folder goes
// straight to the fallback. That is the parent of the temporary folder, so "/tmp" gives "/".
QString FileExplorerNotifier::userHomeDirectory() const
{
    auto home = _options.environment("HOME");
    if (!home)
        home = _options.environment("USERPROFILE");
    if (home && !home->isEmpty() && QFileInfo(*home).isDir())
        return *home;
    return folderOf(QDir::tempPath());
}

void FileExplorerNotifier::sortEntries(QList<LocalFileEntry>& entries, FileSortBy key, bool ascending)
{
    // Each name is lower-cased once, not at every comparison: the order of 100,000 entries takes about 1.7 million
    // comparisons. The entries are sorted by index and moved into their places at the end.
    QStringList lowered;
    if (key == FileSortBy::name) {
        lowered.reserve(entries.size());
        for (const LocalFileEntry& e : std::as_const(entries))
            lowered.append(e.name.toLower());
    }
    // Sorting indexes leaves the entries in place, so index i keeps naming the same item in both
    // entries and lowered during the sort.
    std::vector<qsizetype> order(size_t(entries.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    const LocalFileEntry* const items = std::as_const(entries).constData();
    std::stable_sort(order.begin(), order.end(), [&](qsizetype i, qsizetype j) {
        const LocalFileEntry& a = items[i];
        const LocalFileEntry& b = items[j];
        // Folders come before files in both directions, since ascending is applied only to the
        // comparison below.
        if (a.isDir != b.isDir)
            return a.isDir;
        int c = 0;
        switch (key) {
        case FileSortBy::name:
            // Digits compare as characters, so "a10" comes before "a2".
            c = QString::compare(lowered.at(i), lowered.at(j), Qt::CaseSensitive); // by code unit
            break;
        case FileSortBy::size:
            c = a.size < b.size ? -1 : (b.size < a.size ? 1 : 0);
            break;
        case FileSortBy::date:
            c = a.modified < b.modified ? -1 : (b.modified < a.modified ? 1 : 0);
            break;
        }
        // Descending swaps the test and doesn't reverse the result, so ties are false both ways
        // and the stable sort keeps their earlier order.
        return ascending ? c < 0 : c > 0;
    });
    QList<LocalFileEntry> sorted;
    sorted.reserve(entries.size());
    for (const qsizetype i : order)
        sorted.append(std::move(entries[i]));
    entries = std::move(sorted);
}

// ---- local side ----

QCoro::Task<void> FileExplorerNotifier::navigateLocal(QString path)
{
    // Takes a number for this navigation. If folder A is opened as 1 and B as 2 before A is read,
    // A's result finds the counter at 2 and is dropped, however late it arrives.
    const int generation = ++_localGeneration;
    const auto alive = _alive;
    _publish(_state.copyWith({.isLoadingLocal = true, .selectedLocalPaths = QSet<QString>{}, .clearError = true}));
    // The job gets copies of these settings and a pointer to the file system, not this, because it
    // runs on another thread and may finish after the notifier is gone.
    const ExplorerFileSystem* fs = &_fs;
    const bool showHidden = _state.showHiddenFiles;
    const FileSortBy sortBy = _state.sortBy;
    const bool ascending = _state.sortAscending;
    // Listed and put in order on the pool: a folder of 100,000 entries never holds up the event loop.
    auto job = onPool([fs, path, showHidden, sortBy, ascending] {
        Listing listing = listFolder(*fs, path, showHidden);
        sortEntries(listing.entries, sortBy, ascending);
        return listing;
    });
    const auto result = co_await std::move(job);
    if (!*alive || generation != _localGeneration)
        co_return;
    if (result.failure) {
        _publish(_state.copyWith({.localPath = path,
            .localEntries = QList<LocalFileEntry>{},
            .isLoadingLocal = false,
            .errorMessage = QStringLiteral("Error reading directory: ") + result.failure->text}));
        co_return;
    }
    const Listing& listing = result.value;
    // The folder shown before, with its entries, stays in view here. The two read failures move to
    // the new path with an empty list.
    if (!listing.exists) {
        _publish(_state.copyWith(
            {.isLoadingLocal = false, .errorMessage = QStringLiteral("Directory does not exist: ") + path}));
        co_return;
    }
    if (listing.listError) {
        const int code = listing.listError->code;
        const QString text = code == EPERM || code == EACCES
            ? QStringLiteral("Access denied to \"%1\". Check that the folder's permissions let you read it.").arg(path)
            : QStringLiteral("Cannot read directory: ") + listing.listError->text;
        _publish(_state.copyWith({.localPath = path,
            .localEntries = QList<LocalFileEntry>{},
            .isLoadingLocal = false,
            .errorMessage = text}));
        co_return;
    }
    QList<LocalFileEntry> entries = listing.entries;
    // setSortBy doesn't start a new navigation, so the generation test above can't notice it.
    // Without this step the entries would appear in the old order under the new sort setting.
    if (sortBy != _state.sortBy || ascending != _state.sortAscending) // the order was changed meanwhile
        sortEntries(entries, _state.sortBy, _state.sortAscending);
    _publish(_state.copyWith({.localPath = path, .localEntries = std::move(entries), .isLoadingLocal = false}));
}

// Goes through navigateLocal, so a refresh also clears the selection and the error message. Code
// that wants its message to last has to publish it after the refresh.
QCoro::Task<void> FileExplorerNotifier::refreshLocal()
{
    auto step = navigateLocal(_state.localPath);
    co_await std::move(step);
}

QCoro::Task<void> FileExplorerNotifier::navigateLocalUp()
{
    const QString current = _state.localPath;
    const QString parent = folderOf(current);
    // At the root folderOf gives the same path back, so there is nowhere to go up to.
    if (current.isEmpty() || parent == current)
        co_return;
    auto step = navigateLocal(parent);
    co_await std::move(step);
}

void FileExplorerNotifier::selectLocal(const QString& path)
{
    _publish(_state.copyWith({.selectedLocalPaths = QSet<QString>{path}}));
}

// Choosing the current key again flips the direction, and another key starts ascending: name
// ascending, then name gives descending, then size gives ascending.
void FileExplorerNotifier::setSortBy(FileSortBy key)
{
    const bool ascending = key == _state.sortBy ? !_state.sortAscending : true;
    QList<LocalFileEntry> entries = _state.localEntries;
    sortEntries(entries, key, ascending);
    _publish(_state.copyWith({.localEntries = std::move(entries), .sortBy = key, .sortAscending = ascending}));
}

void FileExplorerNotifier::toggleHiddenFiles()
{
    // Published before the refresh because navigateLocal reads the flag from the state. The folder
    // has to be read again, as hidden entries were left out of the list and aren't kept anywhere.
    _publish(_state.copyWith({.showHiddenFiles = !_state.showHiddenFiles}));
    (void)refreshLocal();
}

// The paths are handled in order within one pool job. The first failure ends it: earlier paths
// stay deleted and later ones aren't tried.
QCoro::Task<void> FileExplorerNotifier::deleteLocal(QStringList paths)
{
    const ExplorerFileSystem* fs = &_fs;
    auto step = _changeLocal(
        [fs, paths] {
            for (const QString& path : paths) {
                // Asked without following links first, because the second status call below
                // follows them and would report a link to a folder as a folder.
                const FileStatus own = fs->status(path, false);
                if (own.kind == Kind::link) {
                    fs->removeFile(path); // the link, never what it points to
                    continue;
                }
                const Kind kind = fs->status(path, true).kind;
                if (kind == Kind::directory)
                    removeTree(*fs, path);
                else if (kind == Kind::file)
                    fs->removeFile(path);
            }
        },
        QStringLiteral("Delete failed: "), true);
    co_await std::move(step);
}

QCoro::Task<void> FileExplorerNotifier::renameLocal(QString path, QString newName)
{
    // A slash would turn the rename into a move to another folder, so it is refused along with the
    // names that can't be used.
    if (isInvalidName(newName) || newName.contains(u'/')) {
        _publish(_state.copyWith(
            {.errorMessage = QStringLiteral("Rename failed: \"%1\" is not a valid name").arg(newName)}));
        co_return;
    }
    const ExplorerFileSystem* fs = &_fs;
    const QString target = joined(folderOf(path), newName);
    // A name already taken fails with EEXIST and is shown as a failed rename; the existing file
    // isn't replaced.
    auto step
        = _changeLocal([fs, path, target] { fs->renameNoReplace(path, target); }, QStringLiteral("Rename failed: "));
    co_await std::move(step);
}

QCoro::Task<void> FileExplorerNotifier::createDirectory(QString name)
{
    const ExplorerFileSystem* fs = &_fs;
    const QString path = joined(_state.localPath, name);
    auto step = _changeLocal(
        [fs, path] {
            try {
                fs->makeDirectory(path);
            } catch (const FileSystemError& e) {
                // A folder that already exists counts as success. Links aren't followed, so a link
                // or a file of that name still gives the error.
                if (e.code != EEXIST || fs->status(path, false).kind != Kind::directory)
                    throw;
            }
        },
        QStringLiteral("Create folder failed: "));
    co_await std::move(step);
}

// The shared path of delete, rename and create: the work runs on the pool, a failure is published
// with its prefix and ends there, and success reads the folder again. The work runs on another
// thread, so it must not touch the notifier or its state.
QCoro::Task<void> FileExplorerNotifier::_changeLocal(
    std::function<void()> work, QString failurePrefix, bool clearSelection)
{
    const auto alive = _alive;
    auto job = onPool([work = std::move(work)] {
        work();
        return 0;
    });
    const auto result = co_await std::move(job);
    if (!*alive)
        co_return;
    if (result.failure) {
        _publish(_state.copyWith({.errorMessage = failurePrefix + result.failure->text}));
        co_return;
    }
    if (clearSelection)
        _publish(_state.copyWith({.selectedLocalPaths = QSet<QString>{}}));
    auto step = refreshLocal();
    co_await std::move(step);
}

QCoro::Task<void> FileExplorerNotifier::importFromOS(QStringList paths)
{
    const auto alive = _alive;
    const ExplorerFileSystem* fs = &_fs;
    // Fixed once for the whole drop, so that going to another folder while files are being copied
    // doesn't split them between two folders. The refresh at the end lists whichever folder is
    // shown by then.
    const QString destination = _state.localPath;
    std::optional<QString> firstFailure;
    for (const QString& path : std::as_const(paths)) {
        auto job = onPool([fs, path, destination] { return importOne(*fs, path, destination); });
        const auto result = co_await std::move(job);
        if (!*alive)
            co_return;
        // A failed item doesn't stop the ones after it, and only the first failure is kept for the
        // message.
        if (result.failure && !firstFailure)
            firstFailure = QStringLiteral("Copy failed: %1: %2").arg(lastComponent(path), result.failure->text);
    }
    auto step = refreshLocal();
    co_await std::move(step);
    // Published after the refresh because navigateLocal clears the error when it starts. The flag
    // is tested again since the notifier may have gone during that wait.
    if (*alive && firstFailure)
        _publish(_state.copyWith({.errorMessage = *firstFailure}));
}

// ---- remote side ----

QString FileExplorerNotifier::remoteListingError(const QString& failure)
{
    // Matches on parts of the message, case-sensitively, and the first match wins. A change to
    // these words where the failure is produced would send it to the general text at the end.
    if (failure.contains(QLatin1String("Not shared")))
        return QStringLiteral(
            "The remote device has no shared folders. Ask the owner to share a directory in the Sharing tab.");
    if (failure.contains(QLatin1String("Not found")))
        return QStringLiteral("Directory not found on the remote device.");
    if (failure.contains(QLatin1String("Access denied")))
        return QStringLiteral("Access denied by the remote device.");
    return QStringLiteral("Error listing remote directory: ") + failure;
}

QCoro::Task<void> FileExplorerNotifier::selectDevice(QString deviceId)
{
    // The device must be in the state before navigateRemote runs, which returns at once without
    // one. The remote path stays empty until the root has been listed, so refreshRemote does
    // nothing if that listing fails.
    _publish(_state.copyWith({.remoteEntries = QList<lan::RemoteDirEntry>{},
        .selectedDeviceId = deviceId,
        .selectedRemotePaths = QSet<QString>{},
        .clearRemotePath = true}));
    auto step = navigateRemote(QStringLiteral("/"));
    co_await std::move(step);
}

void FileExplorerNotifier::clearDevice()
{
    // Makes a listing still under way out of date, so its entries don't appear after the device
    // has been cleared.
    ++_remoteGeneration;
    _publish(_state.copyWith({.remoteEntries = QList<lan::RemoteDirEntry>{},
        .selectedRemotePaths = QSet<QString>{},
        .clearRemotePath = true,
        .clearSelectedDevice = true}));
}

QCoro::Task<void> FileExplorerNotifier::navigateRemote(QString path)
{
    if (!_state.selectedDeviceId)
        co_return;
    const QString device = *_state.selectedDeviceId;
    const int generation = ++_remoteGeneration;
    const auto alive = _alive;
    _publish(_state.copyWith({.isLoadingRemote = true, .selectedRemotePaths = QSet<QString>{}, .clearError = true}));
    // No value means the call failed; an empty list is an empty folder. On failure the earlier
    // path and entries are left in place and only the message is added.
    std::optional<QList<lan::RemoteDirEntry>> entries;
    QString failure;
    try {
        auto step = _service.listRemoteDirectory(device, path);
        entries = co_await std::move(step);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!*alive || generation != _remoteGeneration)
        co_return;
    if (entries)
        _publish(_state.copyWith({.remotePath = path, .remoteEntries = std::move(*entries), .isLoadingRemote = false}));
    else
        _publish(_state.copyWith({.isLoadingRemote = false, .errorMessage = remoteListingError(failure)}));
}

QCoro::Task<void> FileExplorerNotifier::refreshRemote()
{
    if (_state.remotePath && _state.selectedDeviceId) {
        auto step = navigateRemote(*_state.remotePath);
        co_await std::move(step);
    }
}

QCoro::Task<void> FileExplorerNotifier::navigateRemoteUp()
{
    if (!_state.remotePath || *_state.remotePath == u"/")
        co_return;
    // "/a/b" gives "/a", while "/a" gives an empty string, which the next lines turn into the
    // root.
    QString parent = _state.remotePath->section(u'/', 0, -2);
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    auto step = navigateRemote(parent);
    co_await std::move(step);
}

void FileExplorerNotifier::selectRemote(const QString& name)
{
    _publish(_state.copyWith({.selectedRemotePaths = QSet<QString>{name}}));
}

// ---- operations ----

QString FileExplorerNotifier::_nextOpId()
{
    // The counter alone keeps ids apart within one notifier, even for two operations started in
    // the same millisecond. With the counter at 3 and the clock at 5000 the id is "op_3_5000".
    return QStringLiteral("op_%1_%2").arg(++_opCounter).arg(_clock.nowMs());
}

// The pointer leads into the current state and holds only until the next _publish; copy the
// operation if it is needed after an update.
const FileOperation* FileExplorerNotifier::_op(const QString& id) const
{
    for (const FileOperation& op : _state.operations)
        if (op.id == id)
            return &op;
    return nullptr;
}

void FileExplorerNotifier::_updateOp(
    const QString& id, const std::function<FileOperation(const FileOperation&)>& change)
{
    QList<FileOperation> ops = _state.operations;
    bool found = false;
    for (FileOperation& op : ops) {
        if (op.id == id) {
            op = change(op);
            found = true;
        }
    }
    // An id that is no longer in the list publishes nothing, so late progress from an operation
    // the user removed has no effect.
    if (found)
        _publish(_state.copyWith({.operations = std::move(ops)}));
}

// Every run reports its end here. A cancelled operation keeps that status whether its run then
// fails or still completes.
void FileExplorerNotifier::_finishOp(const QString& id, const FileOperation::Changes& changes)
{
    _updateOp(
        id, [&](const FileOperation& op) { return op.status == FileOpStatus::cancelled ? op : op.copyWith(changes); });
}

std::function<void(qint64, qint64)> FileExplorerNotifier::_progressOf(const QString& id)
{
    struct Sample {
        qint64 timeMs;
        qint64 bytes = 0;
    };
    // Shared, so that all copies of the returned function measure from the same last sample.
    auto sample = std::make_shared<Sample>(Sample{_clock.nowMs()});
    // The service may hold on to the function longer than the notifier lives; the guarded pointer
    // then turns null and the call does nothing.
    QPointer<FileExplorerNotifier> self(this);
    return [self, id, sample](qint64 done, qint64 total) {
        if (!self)
            return;
        const qint64 now = self->_clock.nowMs();
        const qint64 elapsed = now - sample->timeMs;
        std::optional<qint64> speed;
        // Speed is measured over at least 200 ms, so that bursts of small reports don't make it
        // jump. 100000 bytes in 250 ms give 100000 * 1000 / 250 = 400000 bytes a second. Calls in
        // between leave the sample alone and carry no new speed.
        if (elapsed >= 200) {
            const qint64 s = (done - sample->bytes) * 1000 / elapsed;
            *sample = Sample{now, done};
            if (s >= 1)
                speed = s;
        }
        const double progress = total >= 1 ? double(done) / double(total) : 0.0;
        self->_updateOp(id, [&](const FileOperation& op) {
            return op.copyWith({.progress = progress, .speed = speed, .totalBytes = total, .bytesTransferred = done});
        });
    };
}

// Uploads run one after another, each as its own operation, into the remote folder shown at the
// start. A failed or cancelled file doesn't stop the next one.
QCoro::Task<void> FileExplorerNotifier::uploadFiles(QStringList localPaths)
{
    if (!_state.selectedDeviceId)
        co_return;
    const QString folder = _state.remotePath.value_or(QStringLiteral("/"));
    const auto alive = _alive;
    for (const QString& path : std::as_const(localPaths)) {
        if (!*alive)
            co_return;
        const QString name = lastComponent(path);
        const QFileInfo info(path);
        // Anything that isn't a regular file is entered with size 0.
        const qint64 size = info.isFile() ? info.size() : 0;
        const QString id = _nextOpId();
        FileOperation op{.id = id,
            .type = FileOpType::upload,
            .name = name,
            .sourcePath = path,
            .destination = QStringLiteral("remote:") + folder + u'/' + name,
            .deviceId = _state.selectedDeviceId.value_or(QString()),
            .totalBytes = size};
        _publish(_state.copyWith({.operations = _state.operations + QList<FileOperation>{op}}));
        _updateOp(id, [](const FileOperation& o) { return o.copyWith({.status = FileOpStatus::inProgress}); });
        std::optional<QString> failure;
        const auto run = _startRun(id);
        try {
            // Earlier files were awaited, so the device may have been deselected since the check
            // at the start. The throw makes this file an ordinary failed operation.
            if (!_state.selectedDeviceId)
                throw std::runtime_error("No device selected");
            auto step = _service.uploadToRemoteDirectory(*_state.selectedDeviceId, folder, path, _progressOf(id), run);
            co_await std::move(step);
        } catch (const std::exception& e) {
            failure = failureText(e);
        }
        if (!*alive)
            co_return;
        // The handle is taken out before the result is recorded, so a later cancel can't reach a
        // finished run.
        _endRun(id, run);
        if (failure) {
            _finishOp(id, {.status = FileOpStatus::failed, .errorMessage = failure});
            continue;
        }
        _finishOp(
            id, {.status = FileOpStatus::completed, .progress = 1.0, .totalBytes = size, .bytesTransferred = size});
        auto step = refreshRemote();
        co_await std::move(step);
    }
}

QCoro::Task<void> FileExplorerNotifier::downloadFile(QString remotePath, std::optional<QString> targetFolder)
{
    if (!_state.selectedDeviceId)
        co_return;
    const QString device = *_state.selectedDeviceId;
    const QString folder = targetFolder.value_or(_service.config().downloadDir);
    const QString name = remotePath.section(u'/', -1);
    const QString target = joined(folder, name);
    const QString id = _nextOpId();
    const auto alive = _alive;
    FileOperation op{.id = id,
        .type = FileOpType::download,
        .name = name,
        .sourcePath = remotePath,
        .destination = target,
        .deviceId = device};
    _publish(_state.copyWith({.operations = _state.operations + QList<FileOperation>{op}}));
    _updateOp(id, [](const FileOperation& o) { return o.copyWith({.status = FileOpStatus::inProgress}); });
    // Tested after the operation is published, so a refused name shows up in the list as a failed
    // download. A remote path ending in "/.." gives the name "..", for example.
    if (isInvalidName(name)) {
        // A peer's name never reaches outside the download folder.
        _finishOp(id, {.status = FileOpStatus::failed, .errorMessage = QStringLiteral("Invalid file name")});
        co_return;
    }
    std::optional<QString> failure;
    const auto run = _startRun(id);
    try {
        auto step = _service.downloadRemoteFile(device, remotePath, target, _progressOf(id), run);
        co_await std::move(step);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!*alive)
        co_return;
    _endRun(id, run);
    if (failure) {
        _finishOp(id, {.status = FileOpStatus::failed, .errorMessage = failure});
        co_return;
    }
    // The operation started without a size, so the final one is read from the file on disk.
    const QFileInfo written(target);
    const qint64 size = written.isFile() ? written.size() : 0;
    _finishOp(id, {.status = FileOpStatus::completed, .progress = 1.0, .totalBytes = size, .bytesTransferred = size});
    // The local pane is read again only if it shows the folder the file went into.
    if (folderOf(target) == _state.localPath) {
        auto step = refreshLocal();
        co_await std::move(step);
    }
}

QCoro::Task<void> FileExplorerNotifier::retryOperation(QString id)
{
    const FileOperation* found = _op(id);
    if (!found || found->status != FileOpStatus::failed)
        co_return;
    // A copy, because the updates below replace the list that found points into.
    const FileOperation op = *found;
    const auto alive = _alive;
    _updateOp(
        id, [](const FileOperation& o) { return o.copyWith({.status = FileOpStatus::pending, .clearError = true}); });
    _updateOp(id, [](const FileOperation& o) { return o.copyWith({.status = FileOpStatus::inProgress}); });
    std::optional<QString> failure;
    QString transferId;
    const bool download = op.type == FileOpType::download;
    QStringList sources{op.sourcePath};
    const auto run = _startRun(id);
    try {
        if (download) {
            // The empty progress function means a retried download reports no progress until it
            // ends. It uses the device and destination stored in the operation, not the current
            // selection.
            auto step
                = _service.downloadRemoteFile(op.deviceId, op.sourcePath, op.destination, lan::ByteProgress(), run);
            co_await std::move(step);
        } else {
            auto step = _service.sendFiles(op.deviceId, sources);
            transferId = co_await std::move(step);
        }
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!*alive)
        co_return;
    _endRun(id, run);
    // sendFiles isn't given the cancel handle, so a cancel during the offer only marks it. The
    // transfer id is known only now, and the operation already has its cancelled status.
    if (!download && !failure && run->isCancelled()) {
        // Cancelled while the offer was on its way: the transfer it started is cancelled too.
        auto cancelling = _service.cancelTransfer(transferId);
        co_await std::move(cancelling);
        co_return;
    }
    if (failure) {
        _finishOp(id, {.status = FileOpStatus::failed, .errorMessage = failure});
        co_return;
    }
    if (op.type == FileOpType::upload) {
        // An ordinary transfer: it ends when the receiver has taken it, or has not.
        auto step = _followRetriedUpload(id, transferId);
        co_await std::move(step);
        co_return;
    }
    _finishOp(id, {.status = FileOpStatus::completed, .progress = 1.0});
    if (folderOf(op.destination) == _state.localPath) {
        auto step = refreshLocal();
        co_await std::move(step);
    }
}

QCoro::Task<void> FileExplorerNotifier::_followRetriedUpload(QString opId, QString transferId)
{
    const auto stream = _service.getTransferProgress(transferId);
    if (!stream || stream->isEnded())
        co_return;
    // Lets cancelOperation find the transfer, since the run's handle has already been taken out by
    // this time.
    _retriedTransfers.insert(opId, transferId);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(stream.get(), &lan::TransferProgressStream::progressed, this,
        [this, opId, transferId, connection, stream](const lan::TransferProgress& p) {
            if (!p.isFinal()) {
                _updateOp(opId, [&](const FileOperation& op) { return op.copyWith({.progress = p.progress}); });
                return;
            }
            // The slot holds the stream, which keeps it alive until the transfer ends.
            // Disconnecting at the final report lets go of it and stops further calls.
            QObject::disconnect(*connection);
            // The entry may already be gone through cancelOperation or belong to a newer retry, so
            // it is removed only if it still names this transfer.
            if (_retriedTransfers.value(opId) == transferId)
                _retriedTransfers.remove(opId);
            if (p.state == lan::TransferState::completed)
                _finishOp(opId, {.status = FileOpStatus::completed, .progress = 1.0});
            else
                _finishOp(opId,
                    {.status = FileOpStatus::failed,
                        .errorMessage = p.state == lan::TransferState::cancelled
                            ? QStringLiteral("Transfer declined or cancelled")
                            : QStringLiteral("Transfer failed")});
        });
}

// Files the handle under the operation's id, which is how cancelOperation reaches a running call.
// Pair it with _endRun once the call has returned or thrown.
std::shared_ptr<lan::CancelHandle> FileExplorerNotifier::_startRun(const QString& id)
{
    auto handle = std::make_shared<lan::CancelHandle>();
    _runs.insert(id, handle);
    return handle;
}

void FileExplorerNotifier::_endRun(const QString& id, const std::shared_ptr<lan::CancelHandle>& handle)
{
    // Compares the handle as well as the id, so the end of an older run can't remove the handle of
    // a newer one.
    if (_runs.value(id) == handle)
        _runs.remove(id);
}

void FileExplorerNotifier::cancelOperation(const QString& opId)
{
    const QString id = opId; // the caller's text may live in the state that the update below replaces
    const FileOperation* op = _op(id);
    // Operations that have already ended are left alone, so a late cancel can't change a completed
    // or failed result.
    if (!op || (op->status != FileOpStatus::pending && op->status != FileOpStatus::inProgress))
        return;
    _updateOp(id, [](const FileOperation& o) { return o.copyWith({.status = FileOpStatus::cancelled}); });
    // The mark first, so that the run ending at the cancel finds its operation cancelled and leaves it so.
    if (const auto handle = _runs.value(id))
        handle->cancel();
    // take removes the entry as it reads it, so a second call finds nothing to cancel. An empty id
    // means the operation isn't a retried upload being followed.
    if (const QString transferId = _retriedTransfers.take(id); !transferId.isEmpty())
        (void)_service.cancelTransfer(transferId);
}

// Only takes the operation off the list. A run still going isn't cancelled, and its later updates
// find no operation to change.
void FileExplorerNotifier::removeOperation(const QString& id)
{
    QList<FileOperation> ops = _state.operations;
    ops.removeIf([&](const FileOperation& op) { return op.id == id; });
    _publish(_state.copyWith({.operations = std::move(ops)}));
}

// Failed and cancelled operations go as well as completed ones; only those pending or in progress
// stay.
void FileExplorerNotifier::clearCompletedOperations()
{
    QList<FileOperation> ops = _state.operations;
    ops.removeIf([](const FileOperation& op) {
        return op.status != FileOpStatus::pending && op.status != FileOpStatus::inProgress;
    });
    _publish(_state.copyWith({.operations = std::move(ops)}));
}

} // namespace tavelo::explorer
