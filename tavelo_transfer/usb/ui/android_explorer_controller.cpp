/*
 * Drives a page that browses a phone's storage: it keeps the current folder, its entries, the
 * selection and the folder tree, and turns clicks and keys into listings, renames, deletions and
 * downloads. State changes are announced with `changed`, whose first receiver rebuilds the row
 * models. The file system is obtained by the first load that succeeds and reused from then on.
 * Methods that wait may resume after the page is gone, so they work on local copies and test a
 * weak copy of `_alive` before touching members again.
 */
#include "android_explorer_controller.h"

#include "usb_l10n.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "notifications/app_notification.h"
#include "platform/partial_file.h"
#include "services/transfers/transfer_paths.h"
#include "shared/platform/file_icon.h"
#include "usb/application/android_explorer_providers.h"
#include "usb/application/thumbnail_cache.h"
#include "usb/domain/android_path.h"

#include <qcoro/qcorosignal.h>

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace tavelo::usb {

// The name becomes the last part of a path, on the phone and in the download folder. A "/" would
// lead into another folder, and "." or ".." would name a folder that already exists.
bool isAcceptableEntryName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && !lan::hasControlCharacters(name);
}

// With 5 rows and nothing selected, a delta of 1 gives row 0 and -1 gives row 4. From row 4 a
// further step down stays at 4, as the selection does not wrap round. An empty list gives -1.
int movedSelection(int current, int delta, int count)
{
    if (count <= 0)
        return -1;
    if (current < 0)
        return delta >= 0 ? 0 : count - 1;
    return std::clamp(current + delta, 0, count - 1);
}

// Scrolls only as far as needed to show the row. With rows of 40 and a view of 200 at offset 0,
// row 5 ends at 240 and gives 40, while row 2 leaves the offset alone. At offset 100, row 1 starts
// at 40 and gives 40.
qreal revealOffset(int row, qreal rowHeight, qreal offset, qreal viewHeight)
{
    const qreal top = row * rowHeight;
    const qreal bottom = top + rowHeight;
    if (top < offset)
        return top;
    if (bottom > offset + viewHeight)
        return std::max<qreal>(0, bottom - viewHeight);
    return offset;
}

// The setting wins, then the system's download folder, then "Downloads" under the home folder, or
// under the temporary folder when there is no home. A setting of blanks alone counts as unset.
QString downloadFolderFor(const QString& setting, const std::optional<QString>& home, const QString& downloads)
{
    if (!setting.trimmed().isEmpty())
        return setting;
    if (!downloads.isEmpty())
        return downloads;
    return QDir(home.value_or(QDir::tempPath())).filePath(QStringLiteral("Downloads"));
}

QString downloadFolderFor(const QString& setting)
{
    std::optional<QString> home;
    // The first variable with a value wins, so USERPROFILE counts only when HOME is unset or
    // empty.
    for (const char* name : {"HOME", "USERPROFILE"}) {
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty()) {
            home = value;
            break;
        }
    }
    return downloadFolderFor(setting, home, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

AndroidExplorerController::AndroidExplorerController(QObject* parent)
    : QObject(parent)
    , _texts(l10n::lookupAppLocalizations(QStringLiteral("en")))
    , _qmlTexts(new l10n::AppLocalizationsQml)
{
    _qmlTexts->setParent(this);
    _qmlTexts->setLanguage(QStringLiteral("en"));
    // Before the page hears of the change: a selection or a step of a listing keeps the rows that stay.
    connect(this, &AndroidExplorerController::changed, this, [this] {
        // Direct connections run in the order they were made. This one is made in the constructor,
        // so receivers connected later find the models already up to date.
        QList<QVariantMap> rows;
        for (const AndroidFsEntry& e : std::as_const(_entries))
            rows << QVariantMap{{QStringLiteral("path"), e.path}, {QStringLiteral("entry"), QVariant::fromValue(e)}};
        _entryRows.setRows(rows);
        const auto mapsOf = [](const QVariantList& list) {
            QList<QVariantMap> maps;
            for (const QVariant& v : list)
                maps << v.toMap();
            return maps;
        };
        _crumbRows.setRows(mapsOf(crumbs()));
        _treeRows.setRows(mapsOf(treeRows()));
    });
}

// Suspended coroutines hold `_alive` only weakly, so their copies expire with the controller and
// tell them to stop.
AndroidExplorerController::~AndroidExplorerController()
{
    *_alive = false;
}

QString AndroidExplorerController::language() const
{
    return _texts->localeName();
}

void AndroidExplorerController::setLanguage(const QString& setting)
{
    const QString language = l10n::resolveLanguageSetting(setting);
    // Compares the resolved language, so a new setting that leads to the same language signals
    // nothing. A real change has to signal, because the crumbs and the tree carry the translated
    // name of the root.
    if (language == _texts->localeName())
        return;
    _texts = l10n::lookupAppLocalizations(language);
    _qmlTexts->setLanguage(language);
    Q_EMIT changed();
}

l10n::AppLocalizationsQml* AndroidExplorerController::texts() const
{
    return _qmlTexts;
}

QString AndroidExplorerController::unavailableTitle() const
{
    return _availability ? describeAdbUnavailable(_availability, *_texts).title : QString();
}

QString AndroidExplorerController::unavailableDetail() const
{
    return _availability ? describeAdbUnavailable(_availability, *_texts).detail : QString();
}

int AndroidExplorerController::unavailableTone() const
{
    return describeAdbUnavailable(_availability, *_texts).tone;
}

QString AndroidExplorerController::sizeText(qint64 bytes) const
{
    return FileDetails::formatSize(bytes, usb_l10n::fileDetailsText(_texts));
}

QString AndroidExplorerController::rowDetail(const QVariant& entry) const
{
    // Asks for the exact type, so any other value gives an empty text and not the details of a
    // default entry.
    if (entry.metaType() != QMetaType::fromType<AndroidFsEntry>())
        return {};
    const auto e = entry.value<AndroidFsEntry>();
    const QString date = FileDetails::formatDate(e.modified);
    return e.isDirectory ? date : sizeText(e.size) + QStringLiteral("   ") + date;
}

QString AndroidExplorerController::iconFor(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return shared::getFileIcon(dot < 0 ? QString() : name.mid(dot + 1).toLower());
}

QString AndroidExplorerController::extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place belongs to a hidden file's name and starts no extension: ".nomedia"
    // gives "", "a.tar.GZ" gives "gz".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

QVariantList AndroidExplorerController::entries() const
{
    QVariantList out;
    out.reserve(_entries.size());
    for (const AndroidFsEntry& e : _entries)
        out << QVariant::fromValue(e);
    return out;
}

QVariantList AndroidExplorerController::crumbs() const
{
    QVariantList out;
    if (!_fs)
        return out;
    const QString root = _fs->root();
    out << QVariantMap{{QStringLiteral("name"), _texts->usbPhoneRoot()}, {QStringLiteral("path"), root}};
    if (_path.size() <= root.size())
        return out;
    // Each crumb carries the full path up to its part. With root "/sdcard" and path
    // "/sdcard/DCIM/Camera" the crumbs lead to "/sdcard", "/sdcard/DCIM" and
    // "/sdcard/DCIM/Camera".
    QString at = root;
    for (const QString& part : _path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        out << QVariantMap{{QStringLiteral("name"), part}, {QStringLiteral("path"), at}};
    }
    return out;
}

// The selection is kept as a path and looked up on each call, so it still points at the same entry
// when a new listing changes the order. A path that is no longer listed gives -1.
int AndroidExplorerController::selectedIndex() const
{
    if (!_selected)
        return -1;
    for (int i = 0; i < _entries.size(); ++i)
        if (_entries[i].path == *_selected)
            return i;
    return -1;
}

QVariant AndroidExplorerController::selectedEntry() const
{
    const int i = selectedIndex();
    return i < 0 ? QVariant() : QVariant::fromValue(_entries[i]);
}

int AndroidExplorerController::folderCount() const
{
    return int(std::count_if(_entries.begin(), _entries.end(), [](const auto& e) { return e.isDirectory; }));
}

int AndroidExplorerController::fileCount() const
{
    return int(_entries.size()) - folderCount();
}

QObject* AndroidExplorerController::thumbnails() const
{
    return _cache;
}

void AndroidExplorerController::start()
{
    (void)_start();
}

QCoro::Task<void> AndroidExplorerController::_start()
{
    // A source that is already set is kept. Without one and without installed providers, nothing
    // is loaded.
    if (!_source) {
        auto* providers = AndroidExplorerProviders::installed();
        if (!providers)
            co_return;
        QPointer<AndroidExplorerProviders> p(providers);
        const AndroidDeviceRef ref{_serial, _name};
        // Captures a guarded pointer and a copy of the device reference, not the controller, so
        // the source can go on running after the page has closed.
        _source = [p, ref]() -> QCoro::Task<ExplorerFileSystem> {
            ExplorerFileSystem found;
            found.availability = AdbAvailability::deviceNotFound;
            if (!p)
                co_return found;
            AndroidExplorerSession& session = p->androidExplorerSessionProvider(ref);
            // The session may be destroyed during the wait. The guard is then null, no file system
            // is returned, and load treats the phone as unavailable.
            QPointer<AndroidExplorerSession> s(&session);
            found.availability = co_await session.ensureFileSystem();
            if (s)
                found.fileSystem = s->fileSystem();
            co_return found;
        };
    }
    co_await load(_path);
}

// Every call takes a new generation number, and after each wait a call whose number is outdated
// stops. If folder A is opened as generation 4 and B as 5, a late listing of A is dropped. Until
// the new listing arrives, `_path` and `_entries` still describe the previous folder. The path is
// taken by value because callers pass `_path` itself, which changes later on.
QCoro::Task<void> AndroidExplorerController::load(QString path)
{
    const int generation = ++_generation;
    const std::weak_ptr<bool> alive = _alive;
    _loading = true;
    _availability.reset();
    _setSelected(std::nullopt);
    Q_EMIT changed();
    if (!_fs) {
        ExplorerFileSystem found;
        found.availability = AdbAvailability::deviceNotFound;
        if (_source) {
            // A coroutine lambda reads its captures from the lambda object. This copy keeps them
            // alive during the wait, even when the controller and its `_source` are gone.
            FileSystemSource source = _source;
            found = co_await source();
        }
        // The token is tested first, since `_generation` is a member and may be read only while
        // the controller exists.
        if (alive.expired() || generation != _generation)
            co_return;
        if (found.availability != AdbAvailability::ready || !found.fileSystem) {
            // `_fs` stays unset here, so the next load asks the source again.
            _availability = found.availability;
            _loading = false;
            Q_EMIT changed();
            co_return;
        }
        _fs = found.fileSystem;
    }
    _availability.reset();
    const QString root = _fs->root();
    // An empty path, or one outside the root, opens the root.
    if (path.isEmpty() || !AndroidPath::isWithin(root, path))
        path = root;
    // The local reference keeps the file system alive for the length of the listing, whatever
    // happens to the controller.
    std::shared_ptr<AndroidFileSystem> fs = _fs;
    QList<AndroidFsEntry> listed = co_await fs->list(path);
    if (alive.expired() || generation != _generation)
        co_return; // a newer listing is under way, or the page went
    if (!_cache) {
        // Built once and owned by the controller. The reader holds its own reference to the file
        // system and does not use the controller.
        _cache = new ThumbnailCache([fs](QString p, qint64 bytes) { return fs->readHead(std::move(p), bytes); }, this);
    }
    _path = path;
    _entries = std::move(listed);
    _loading = false;
    QList<AndroidFsEntry> folders;
    for (const AndroidFsEntry& e : _entries)
        if (e.isDirectory)
            folders << e;
    // The tree gets its branch from the same listing, replacing an older one, so ensureTreePath
    // need not list this folder again.
    _treeChildren.insert(path, folders);
    // The folder is shown at once; ensureTreePath then lists ancestors that are still unknown and
    // signals again.
    Q_EMIT changed();
    (void)ensureTreePath(path);
}

QCoro::Task<void> AndroidExplorerController::toggleTree(QString path)
{
    // remove reports whether the path was in the set, so one call both tests and collapses. The
    // known children are kept, and opening the node again needs no listing.
    if (_expanded.remove(path)) {
        Q_EMIT changed();
        co_return;
    }
    _expanded.insert(path);
    // Shows the node as open right away; the second signal below brings its children.
    Q_EMIT changed();
    const std::weak_ptr<bool> alive = _alive;
    co_await loadTreeChildren(path);
    if (!alive.expired())
        Q_EMIT changed();
}

void AndroidExplorerController::toggleTreeNode(const QString& path)
{
    (void)toggleTree(path);
}

QCoro::Task<void> AndroidExplorerController::loadTreeChildren(QString path)
{
    // A folder that is already known is not listed again here; load and _countChildren are what
    // replace its entry. Nothing is signalled, which is left to the callers.
    if (_treeChildren.contains(path) || !_fs)
        co_return;
    const std::weak_ptr<bool> alive = _alive;
    std::shared_ptr<AndroidFileSystem> fs = _fs;
    ++_sideListings;
    const QList<AndroidFsEntry> listed = co_await fs->list(path);
    if (alive.expired())
        co_return;
    QList<AndroidFsEntry> folders;
    for (const AndroidFsEntry& e : listed)
        if (e.isDirectory)
            folders << e;
    _treeChildren.insert(path, folders);
}

QCoro::Task<void> AndroidExplorerController::ensureTreePath(QString path)
{
    if (!_fs)
        co_return;
    const QString root = _fs->root();
    // Builds the folders from the root down to `path`: for root "/sdcard" and
    // "/sdcard/DCIM/Camera" these are "/sdcard", "/sdcard/DCIM" and the path itself. Each one is
    // opened and, if unknown, listed before the next.
    QStringList chain{root};
    QString at = root;
    if (path.size() > root.size())
        for (const QString& part : path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            chain << (at += QLatin1Char('/') + part);
    const std::weak_ptr<bool> alive = _alive;
    for (const QString& node : chain) {
        _expanded.insert(node);
        co_await loadTreeChildren(node);
        if (alive.expired())
            co_return;
    }
    Q_EMIT changed();
}

QVariantList AndroidExplorerController::treeRows() const
{
    QVariantList rows;
    if (_fs)
        _addTreeRows(rows, _fs->root(), _texts->usbPhoneRoot(), 0);
    return rows;
}

void AndroidExplorerController::_addTreeRows(
    QVariantList& rows, const QString& path, const QString& label, int depth) const
{
    const auto known = _treeChildren.constFind(path);
    const bool expanded = _expanded.contains(path);
    // hasChildren is true for a folder not listed yet, so that it can be opened to find out. It
    // turns false once a listing has shown no subfolders.
    rows << QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("label"), label},
        {QStringLiteral("depth"), depth}, {QStringLiteral("expanded"), expanded},
        {QStringLiteral("hasChildren"), known == _treeChildren.constEnd() || !known->isEmpty()},
        {QStringLiteral("selected"), path == _path}};
    // Writes parents before their children and goes down only into nodes that are open and already
    // listed, so a closed branch costs one row.
    if (expanded && known != _treeChildren.constEnd())
        for (const AndroidFsEntry& child : *known)
            _addTreeRows(rows, child.path, child.name(), depth + 1);
}

qint64 AndroidExplorerController::childCount() const
{
    const int i = selectedIndex();
    // -1 stands for no selection, a file, or a count that has not arrived.
    return i >= 0 && _entries[i].isDirectory ? _childCounts.value(_entries[i].path, -1) : -1;
}

void AndroidExplorerController::selectForMenu(int index)
{
    // Unlike select, this neither opens the details nor counts children. An index outside the list
    // clears the selection.
    _setSelected(index >= 0 && index < _entries.size() ? std::optional(_entries[index].path) : std::nullopt);
    Q_EMIT changed();
}

void AndroidExplorerController::refresh()
{
    (void)load(_path);
}

void AndroidExplorerController::openFolder(const QString& path)
{
    // A path outside the root is ignored here, whereas load would turn it into the root.
    if (_fs && AndroidPath::isWithin(_fs->root(), path))
        (void)load(path);
}

namespace {

// The entry a page handed back; none for anything else.
std::optional<AndroidFsEntry> entryOf(const QVariant& value)
{
    if (!value.canConvert<AndroidFsEntry>())
        return std::nullopt;
    AndroidFsEntry entry = value.value<AndroidFsEntry>();
    // An entry without a path names nothing on the phone and counts as none.
    if (entry.path.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace

void AndroidExplorerController::activate(const QVariant& value)
{
    const std::optional<AndroidFsEntry> entry = entryOf(value);
    if (!entry)
        return;
    if (entry->isDirectory)
        openFolder(entry->path);
    else
        download(value);
}

void AndroidExplorerController::goUp()
{
    if (!atRoot())
        openFolder(AndroidPath::parentOf(_path));
}

// Does not signal; callers do so once their other changes are made, so receivers see one
// consistent state.
void AndroidExplorerController::_setSelected(std::optional<QString> path)
{
    if (path == _selected)
        return;
    _selected = std::move(path);
}

void AndroidExplorerController::select(int index, bool openDetails)
{
    if (index < 0 || index >= _entries.size()) {
        _setSelected(std::nullopt);
        Q_EMIT changed();
        return;
    }
    const AndroidFsEntry entry = _entries[index];
    _setSelected(entry.path);
    if (openDetails) {
        // Details that were closed through setDetailsOpen stay closed on later selections, until
        // setDetailsOpen(true) clears the mark.
        if (!_detailsDismissed)
            _detailsOpen = true;
        if (entry.isDirectory)
            (void)_countChildren(entry.path);
    }
    Q_EMIT changed();
}

QCoro::Task<void> AndroidExplorerController::_countChildren(QString path)
{
    if (!_fs || _childCounts.contains(path))
        co_return;
    const std::weak_ptr<bool> alive = _alive;
    std::shared_ptr<AndroidFileSystem> fs = _fs;
    _childCounts.insert(path, -1); // counted once per page, even while the listing runs
    ++_sideListings;
    const QList<AndroidFsEntry> children = co_await fs->list(path);
    if (alive.expired())
        co_return;
    // Files and folders both count, so 3 folders and 7 files give 10. The tree keeps just the 3
    // folders and can open this node without a listing of its own.
    _childCounts.insert(path, children.size());
    QList<AndroidFsEntry> folders;
    for (const AndroidFsEntry& e : children)
        if (e.isDirectory)
            folders << e;
    _treeChildren.insert(path, folders);
    Q_EMIT changed();
}

void AndroidExplorerController::setDetailsOpen(bool open)
{
    _detailsOpen = open;
    _detailsDismissed = !open;
    Q_EMIT changed();
}

void AndroidExplorerController::moveSelection(int delta)
{
    const int next = movedSelection(selectedIndex(), delta, int(_entries.size()));
    if (next >= 0)
        select(next);
}

// Returns whether the key was used. Escape, Enter, F2 and Delete return false with nothing
// selected, so the caller can pass them on. F2 and Delete only send a request signal; the change
// itself is made by rename and remove.
bool AndroidExplorerController::handleKey(int key, int /*modifiers*/)
{
    // During a load the entries still belong to the previous folder, so no key may act on them.
    if (_loading)
        return false;
    const int selected = selectedIndex();
    switch (key) {
    case Qt::Key_Escape:
        if (selected < 0)
            return false;
        select(-1);
        return true;
    case Qt::Key_Backspace:
        goUp();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveSelection(key == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected < 0)
            return false;
        activate(QVariant::fromValue(_entries[selected]));
        return true;
    case Qt::Key_F2:
        if (selected < 0)
            return false;
        Q_EMIT renameRequested(QVariant::fromValue(_entries[selected]));
        return true;
    case Qt::Key_Delete:
        if (selected < 0)
            return false;
        Q_EMIT deleteRequested(QVariant::fromValue(_entries[selected]));
        return true;
    default:
        return false;
    }
}

qint64 AndroidExplorerController::_now() const
{
    // Starts at the first call and, unlike the time of day, does not jump when the system clock is
    // set. A `_clock` that is set takes its place.
    static QElapsedTimer monotonic; // NOLINT: one steady clock for the process
    if (!monotonic.isValid())
        monotonic.start();
    return _clock ? _clock() : monotonic.elapsed();
}

bool AndroidExplorerController::stampMenu()
{
    const qint64 now = _now();
    // A refused call leaves the stamp alone, so the interval runs from the last accepted menu: if
    // 1000 was accepted and 1100 refused, the next call is still measured against 1000.
    if (_menuStamp && now - *_menuStamp < kMenuDebounceMs)
        return false;
    _menuStamp = now;
    return true;
}

void AndroidExplorerController::rename(const QVariant& value, const QString& newName)
{
    // The result is dropped, since renameEntry reports it in a notification.
    if (const std::optional<AndroidFsEntry> entry = entryOf(value))
        (void)renameEntry(*entry, newName);
}

void AndroidExplorerController::createFolder(const QString& name)
{
    (void)makeFolder(name);
}

void AndroidExplorerController::remove(const QVariant& value)
{
    if (const std::optional<AndroidFsEntry> entry = entryOf(value))
        (void)removeEntry(*entry);
}

void AndroidExplorerController::copyPath(const QVariant& value)
{
    const std::optional<AndroidFsEntry> entry = entryOf(value);
    if (!entry)
        return;
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(entry->path);
    kit::AppNotification::success(_texts->usbPathCopied(entry->path), false);
}

void AndroidExplorerController::download(const QVariant& value)
{
    const std::optional<AndroidFsEntry> entry = entryOf(value);
    // A folder is ignored silently here; downloadEntry would answer it with an error notice.
    if (entry && !entry->isDirectory)
        (void)downloadEntry(*entry, downloadFolderFor(_downloadSetting));
}

QCoro::Task<bool> AndroidExplorerController::renameEntry(AndroidFsEntry entry, QString newName)
{
    const std::weak_ptr<bool> alive = _alive;
    const auto texts = _texts;
    newName = newName.trimmed();
    // Starts as failed, so a missing file system, an unacceptable name or a path outside the root
    // ends in the failure message without the phone being asked.
    RenameOutcome outcome = RenameOutcome::failed;
    if (_fs && isAcceptableEntryName(newName) && AndroidPath::isWithin(_fs->root(), entry.path)) {
        // An unchanged name is a success with neither a notice nor a new listing.
        if (newName == entry.name())
            co_return true;
        // A name the listing shows for another entry is taken (the phone's storage ignores letter case); the phone
        // checks again at the moment of the rename, which never replaces.
        const bool shown = std::any_of(_entries.begin(), _entries.end(), [&](const AndroidFsEntry& other) {
            return other.path != entry.path && other.name().compare(newName, Qt::CaseInsensitive) == 0;
        });
        // `_entries` describes only the current folder, so a match counts only for an entry that
        // lies in it. The entry itself is left out of the comparison, which lets "photo.jpg"
        // become "Photo.jpg".
        if (shown && AndroidPath::parentOf(entry.path) == _path) {
            outcome = RenameOutcome::nameTaken;
        } else {
            std::shared_ptr<AndroidFileSystem> fs = _fs;
            outcome = co_await fs->rename(entry.path, AndroidPath::parentOf(entry.path) + QLatin1Char('/') + newName);
        }
    }
    const bool ok = outcome == RenameOutcome::renamed;
    // The caller gets the result even when the page has gone; the notices and the new listing are
    // for a live page only.
    if (alive.expired())
        co_return ok;
    if (ok)
        kit::AppNotification::success(texts->usbRenamedTo(newName));
    else if (outcome == RenameOutcome::nameTaken)
        kit::AppNotification::error(texts->usbNameTaken(newName));
    else
        kit::AppNotification::error(texts->usbRenameFailed());
    // Lists again after a failure too, as the rows on screen may be out of date.
    co_await load(_path);
    co_return ok;
}

QCoro::Task<bool> AndroidExplorerController::makeFolder(QString name)
{
    const std::weak_ptr<bool> alive = _alive;
    const auto texts = _texts;
    name = name.trimmed();
    bool ok = false;
    if (_fs && isAcceptableEntryName(name)) {
        std::shared_ptr<AndroidFileSystem> fs = _fs;
        // Fixed before the first wait, so the new folder lands where it was asked for even if the
        // page moves on meanwhile.
        const QString target = _path + QLatin1Char('/') + name;
        // Asks the phone and not the rows on screen, so an item that appeared since the listing
        // counts as well. A name in use ends in the general failure message.
        const std::optional<AndroidFsEntry> existing = co_await fs->stat(target);
        if (!existing)
            ok = co_await fs->makeDirectory(target);
    }
    if (alive.expired())
        co_return ok;
    if (ok)
        kit::AppNotification::success(texts->usbFolderCreated(name));
    else
        kit::AppNotification::error(texts->usbCreateFailed());
    co_await load(_path);
    co_return ok;
}

QCoro::Task<bool> AndroidExplorerController::removeEntry(AndroidFsEntry entry)
{
    const std::weak_ptr<bool> alive = _alive;
    const auto texts = _texts;
    bool ok = false;
    // The root is refused, so the whole storage cannot be removed in one call.
    if (_fs && AndroidPath::isWithin(_fs->root(), entry.path) && entry.path != _fs->root()) {
        std::shared_ptr<AndroidFileSystem> fs = _fs;
        ok = co_await fs->remove(entry.path, entry.isDirectory);
    }
    if (alive.expired())
        co_return ok;
    if (ok)
        kit::AppNotification::success(texts->usbDeleted(entry.name()));
    else
        kit::AppNotification::error(texts->usbDeleteFailed());
    co_await load(_path);
    co_return ok;
}

namespace {

// Writes the stream into `partial`; the error, none when every byte arrived and was written.
QCoro::Task<std::optional<QString>> pullInto(std::unique_ptr<ByteChunkStream> stream, QString partial)
{
    auto file = std::make_shared<QFile>(partial);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return file->errorString();
    // The slots below share the file and the error. The stream is a parameter and outlives this
    // function's locals, so references to plain locals could dangle.
    auto error = std::make_shared<std::optional<QString>>();
    ByteChunkStream* s = stream.get();
    const auto drain = [s, file, error] {
        while (s->hasChunk()) {
            const QByteArray chunk = s->takeChunk();
            // After an error chunks are still taken but no longer written, and the first error is
            // the one that is kept.
            if (!*error && file->write(chunk) != chunk.size())
                *error = file->errorString();
        }
    };
    QObject::connect(s, &ByteChunkStream::readyRead, s, drain);
    QObject::connect(s, &ByteChunkStream::failed, s, [error](const QString& e) {
        if (!*error)
            *error = e;
    });
    // Picks up chunks that arrived before the connections were made, whose readyRead nobody heard.
    drain();
    // A stream that is already closed would not signal again, and waiting for it would never end.
    if (!s->isClosed())
        co_await qCoro(s, &ByteChunkStream::closed);
    // Covers a failure that happened before the slot was connected.
    if (!*error && s->error())
        *error = *s->error();
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (!*error && !file->flush())
        *error = file->errorString();
    file->close();
    co_return *error;
}

} // namespace

// Returns the path of the finished file, or none. The loading notice is completed on either
// result.
QCoro::Task<std::optional<QString>> AndroidExplorerController::downloadEntry(AndroidFsEntry entry, QString folder)
{
    const std::weak_ptr<bool> alive = _alive;
    const auto texts = _texts;
    const QString name = entry.name();
    const kit::NotificationPtr notice = kit::AppNotification::loading(texts->usbCopying(name));
    std::optional<QString> placed;
    QString why;
    if (!_fs || !AndroidPath::isWithin(_fs->root(), entry.path) || entry.isDirectory || !isAcceptableEntryName(name)) {
        why = texts->usbUnavailableDetail();
    } else if (!QDir().mkpath(folder)) {
        why = folder;
    } else {
        const QString target = QDir(folder).filePath(name);
        // The bytes go into a partial file beside the target, and promotePartial is called only
        // after an error-free transfer, so a broken copy does not appear under the final name.
        const QString partial = target + lan::kPartialSuffix;
        // The last use of `_fs`; from the wait onwards only locals are used, so the copy is
        // finished and reported even if the page closes.
        std::unique_ptr<ByteChunkStream> stream = _fs->read(entry.path);
        const std::optional<QString> error = co_await pullInto(std::move(stream), partial);
        if (error) {
            why = *error;
        } else {
            placed = promotePartial(partial, target, entry.modified);
            if (!placed)
                why = target;
        }
        // Clears away the partial file after a failed transfer as well as after a failed
        // promotion.
        if (!placed)
            QFile::remove(partial);
    }
    if (placed) {
        // The name and the folder of the file as written: a name already taken there gets a numbered one.
        const QFileInfo written(*placed);
        kit::AppNotification::complete(notice,
            texts->usbCopiedToDownloads(written.fileName(), QDir::toNativeSeparators(written.absolutePath())),
            kit::TvNotificationSeverity::Success);
    } else
        kit::AppNotification::complete(notice, texts->usbCopyFailed(why), kit::TvNotificationSeverity::Error);
    (void)alive;
    co_return placed;
}

} // namespace tavelo::usb
