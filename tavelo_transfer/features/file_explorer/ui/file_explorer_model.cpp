/*
 * Stands between the explorer page and its two holders: it turns the state of a
 * FileExplorerNotifier and the devices of a DeviceRingNotifier into rows and texts, and forwards
 * the page's actions to the former. A stateChanged from either runs _onChanged, which rebuilds the
 * row lists whose source changed and then emits changed(); the other getters read the holder's
 * state at the time of the call. Actions write no explorer state here, so their effect comes back
 * through the next stateChanged. With no notifier set, getters fall back to defaults and actions
 * do nothing.
 */
#include "features/file_explorer/ui/file_explorer_model.h"

#include "features/device_ring/device_ring_notifier.h"
#include "features/file_explorer/file_explorer_notifier.h"
#include "features/file_explorer/ui/explorer_rules.h"
#include "shared/platform/path_breadcrumb.h"
#include "shared/platform/system_file_icons.h"
#include "shell/format_utils.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace tavelo::explorer {
namespace {

// These words are also what setSortBy reads back, so both places must change together.
QString sortKeyName(FileSortBy key)
{
    switch (key) {
    case FileSortBy::size:
        return QStringLiteral("size");
    case FileSortBy::date:
        return QStringLiteral("date");
    case FileSortBy::name:
        break;
    }
    return QStringLiteral("name");
}

// The switch has no default label, so a compiler that checks enum switches can point out a status
// added later.
QString statusName(FileOpStatus status)
{
    switch (status) {
    case FileOpStatus::pending:
        return QStringLiteral("pending");
    case FileOpStatus::inProgress:
        return QStringLiteral("inProgress");
    case FileOpStatus::completed:
        return QStringLiteral("completed");
    case FileOpStatus::failed:
        return QStringLiteral("failed");
    case FileOpStatus::cancelled:
        break;
    }
    return QStringLiteral("cancelled");
}

QString deviceTypeName(lan::DeviceType type)
{
    if (type == lan::DeviceType::unknown)
        return QStringLiteral("other");
    // The length is passed along so that the conversion does not depend on a terminating null.
    const auto name = lan::enumName(type);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString timeText(const QDateTime& modified)
{
    return modified.isValid() ? format::formatTimeAgo(modified, format::installedTexts()) : QStringLiteral("--");
}

QVariantList segmentsOf(const QString& path)
{
    QVariantList list;
    for (const shared::BreadcrumbSegment& s : shared::breadcrumbSegments(path, QStringLiteral("/")))
        list.append(QVariantMap{{QStringLiteral("label"), s.label}, {QStringLiteral("path"), s.path}});
    return list;
}

} // namespace

// The role names listed here are the keys of the maps built in the _sync methods; a name changed
// in one place must change in the other.
FileExplorerModel::FileExplorerModel(QObject* parent)
    : QObject(parent)
    , _localRows({"path", "name", "isDir", "extension", "sizeText", "timeText"}, "path", this)
    , _remoteRows({"remotePath", "name", "isDir", "extension", "sizeText", "timeText"}, "remotePath", this)
    , _deviceRows({"id", "name", "type"}, "id", this)
    , _operationRows({"id", "name", "type", "status", "progress", "active", "determinate", "percent", "bytesLine",
                         "statusLine", "savedTo", "speedText", "icon", "tone", "canCancel", "canRetry", "canDismiss"},
          "id", this)
{
}

// Gives null both when no notifier is set and when the object set is of another type, so callers
// check the result before using it.
FileExplorerNotifier* FileExplorerModel::_explorer() const
{
    return qobject_cast<FileExplorerNotifier*>(_notifier.data());
}

QObject* FileExplorerModel::notifier() const
{
    return _notifier;
}

void FileExplorerModel::setNotifier(QObject* notifier)
{
    if (notifier == _notifier)
        return;
    // Without this the previous holder would go on triggering redraws after it was replaced.
    if (_notifier)
        disconnect(_notifier, nullptr, this, nullptr);
    _notifier = notifier;
    if (auto* e = _explorer())
        connect(e, &FileExplorerNotifier::stateChanged, this, [this] { _onChanged(); });
    Q_EMIT holdersChanged();
    // The _shown copies still describe the previous holder, so the comparison is skipped and
    // everything is rebuilt.
    _onChanged(true);
}

void FileExplorerModel::setRing(QObject* ring)
{
    if (ring == _ring)
        return;
    if (_ring)
        disconnect(_ring, nullptr, this, nullptr);
    _ring = ring;
    // An object of another type is kept but not connected, and _browsableDevices then gives an
    // empty list.
    if (auto* r = qobject_cast<ring::DeviceRingNotifier*>(ring))
        connect(r, &ring::DeviceRingNotifier::stateChanged, this, [this] { _onChanged(); });
    Q_EMIT holdersChanged();
    _onChanged(true);
}

void FileExplorerModel::setShare(double share)
{
    const double next = rules::clampShare(share);
    // The comparison uses the clamped value, so dragging on past a limit emits nothing: at 0.8, a
    // request for 0.9 is clamped to 0.8 and ends here.
    if (next == _share)
        return;
    _share = next;
    Q_EMIT shareChanged();
}

// Compares the state with the copies last shown, so that a progress update rebuilds the operation
// rows but not the folder listings. `all` forces a rebuild after a holder was replaced.
void FileExplorerModel::_onChanged(bool all)
{
    auto* e = _explorer();
    // Must outlive `s`, which refers to it when there is no notifier.
    const FileExplorerState none;
    const FileExplorerState& s = e ? e->state() : none;
    if (all || s.localEntries != _shownLocal) {
        _shownLocal = s.localEntries;
        _syncLocal();
    }
    // The folder is compared as well because each row's remotePath is built from it: two folders
    // with equal entries still need different rows.
    if (all || s.remoteEntries != _shownRemote || s.remotePath != _shownRemotePath) {
        _shownRemote = s.remoteEntries;
        _shownRemotePath = s.remotePath;
        _syncRemote();
    }
    if (all || s.operations != _shownOperations) {
        _shownOperations = s.operations;
        _syncOperations();
        Q_EMIT operationsChanged();
    }
    // Has to run before changed(), since remoteContent() takes the number of devices from these
    // rows.
    _syncDevices();
    Q_EMIT changed();
    // A chosen device that left the list is forgotten right after this drawing.
    if (!e || _clearScheduled || !e->state().selectedDeviceId || deviceSelected())
        return;
    // Further state changes before the timer fires would each queue another clearing; the flag
    // limits it to one. Waiting for the event loop also keeps clearDevice() out of the notifier's
    // own stateChanged emission.
    _clearScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before clearing, so that a change set off by clearDevice() finds the flag free
        // again.
        _clearScheduled = false;
        // Everything is looked up again because the notifier may have been replaced, or the device
        // may have come back, since the timer was started. With `this` as context, the call is
        // dropped if the model is destroyed first.
        auto* e = _explorer();
        if (e && e->state().selectedDeviceId && !deviceSelected())
            e->clearDevice();
    });
}

// ---- reading ----

QString FileExplorerModel::errorMessage() const
{
    auto* e = _explorer();
    return e ? e->state().errorMessage.value_or(QString()) : QString();
}

bool FileExplorerModel::accessDenied() const
{
    // Goes by the wording of the error text, case-sensitively, because the state carries no error
    // code. Failures that should count as denied access must keep these words in their message.
    return errorMessage().contains(QLatin1String("Access denied"));
}

QString FileExplorerModel::localPath() const
{
    auto* e = _explorer();
    return e ? e->state().localPath : QString();
}

QString FileExplorerModel::localRoot() const
{
    return shared::breadcrumbRoot(localPath(), QStringLiteral("/"));
}

QVariantList FileExplorerModel::localSegments() const
{
    return segmentsOf(localPath());
}

void FileExplorerModel::_syncLocal()
{
    QList<QVariantMap> list;
    auto* e = _explorer();
    const FileExplorerState none;
    const auto& s = e ? e->state() : none;
    // The entries are taken in the order of the state, whose listing the notifier sorts; the
    // remote rows, in contrast, are sorted in _syncRemote.
    for (const lan::LocalFileEntry& entry : s.localEntries)
        list.append(QVariantMap{
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("path"), entry.path},
            {QStringLiteral("isDir"), entry.isDir},
            {QStringLiteral("extension"), entry.isDir ? QString() : shared::SystemFileIcons::extensionOf(entry.name)},
            {QStringLiteral("sizeText"), entry.isDir ? QStringLiteral("--") : format::formatFileSize(entry.size)},
            {QStringLiteral("timeText"), timeText(entry.modified)},
        });
    _localRows.setRows(list);
}

QStringList FileExplorerModel::selectedLocalPaths() const
{
    auto* e = _explorer();
    // The paths come from a QSet, so their order is unspecified and can differ from that of the
    // rows.
    return e ? QStringList(e->state().selectedLocalPaths.cbegin(), e->state().selectedLocalPaths.cend())
             : QStringList();
}

QStringList FileExplorerModel::selectedRemoteNames() const
{
    auto* e = _explorer();
    return e ? QStringList(e->state().selectedRemotePaths.cbegin(), e->state().selectedRemotePaths.cend())
             : QStringList();
}

bool FileExplorerModel::isLoadingLocal() const
{
    auto* e = _explorer();
    return e && e->state().isLoadingLocal;
}

bool FileExplorerModel::showHiddenFiles() const
{
    auto* e = _explorer();
    return e && e->state().showHiddenFiles;
}

QString FileExplorerModel::hiddenFilesTooltip() const
{
    return rules::hiddenFilesTooltip(showHiddenFiles());
}

QString FileExplorerModel::sortBy() const
{
    auto* e = _explorer();
    return sortKeyName(e ? e->state().sortBy : FileSortBy::name);
}

bool FileExplorerModel::sortAscending() const
{
    auto* e = _explorer();
    // Ascending without a notifier, which matches the default in FileExplorerState.
    return !e || e->state().sortAscending;
}

QString FileExplorerModel::localItemsText() const
{
    auto* e = _explorer();
    return rules::itemsText(e ? e->state().localEntries.size() : 0);
}

QString FileExplorerModel::localSelectedText() const
{
    auto* e = _explorer();
    const qsizetype n = e ? e->state().selectedLocalPaths.size() : 0;
    return n > 0 ? rules::selectedText(n) : QString();
}

QList<lan::DeviceInfo> FileExplorerModel::_browsableDevices() const
{
    auto* r = qobject_cast<ring::DeviceRingNotifier*>(_ring.data());
    return r ? rules::browsableDevices(r->state().devices) : QList<lan::DeviceInfo>();
}

void FileExplorerModel::_syncDevices()
{
    QList<QVariantMap> list;
    // The ring's list is filtered anew on every call, so a device going offline disappears from
    // the rows with the next change of either holder.
    for (const lan::DeviceInfo& d : _browsableDevices())
        list.append(QVariantMap{{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name},
            {QStringLiteral("type"), deviceTypeName(d.deviceType)}});
    _deviceRows.setRows(list);
}

QString FileExplorerModel::deviceId() const
{
    auto* e = _explorer();
    if (!e || !e->state().selectedDeviceId)
        return {};
    const QString id = *e->state().selectedDeviceId;
    // The id in the state can outlive the device's place in the list until the clearing scheduled
    // in _onChanged has run. Checking it against the list makes the page see no device in the
    // meantime.
    for (const lan::DeviceInfo& d : _browsableDevices())
        if (d.id == id)
            return id;
    return {};
}

QString FileExplorerModel::remotePath() const
{
    auto* e = _explorer();
    return e ? e->state().remotePath.value_or(QString()) : QString();
}

// remotePath() gives an empty string when there is no folder, so this is the way to tell a missing
// path from one that is set.
bool FileExplorerModel::hasRemotePath() const
{
    auto* e = _explorer();
    return e && e->state().remotePath.has_value();
}

QVariantList FileExplorerModel::remoteSegments() const
{
    QVariantList list;
    QString path;
    // Each part gets the path up to and including itself: "/rw/docs" gives "rw" with "/rw", then
    // "docs" with "/rw/docs". For "/" or no path the list is empty.
    for (const QString& part : remotePath().split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        list.append(QVariantMap{{QStringLiteral("label"), part}, {QStringLiteral("path"), path}});
    }
    return list;
}

void FileExplorerModel::_syncRemote()
{
    QList<QVariantMap> list;
    auto* e = _explorer();
    const FileExplorerState none;
    const auto& s = e ? e->state() : none;
    // Only the rows are sorted. _shownRemote keeps the order of the state, so the comparison in
    // _onChanged does not mistake the sorting for a change.
    for (const lan::RemoteDirEntry& entry : rules::sortedRemoteEntries(s.remoteEntries))
        list.append(QVariantMap{
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("remotePath"), rules::remotePathOf(s.remotePath, entry.name)},
            {QStringLiteral("isDir"), entry.isDir},
            {QStringLiteral("extension"), entry.isDir ? QString() : shared::SystemFileIcons::extensionOf(entry.name)},
            {QStringLiteral("sizeText"), entry.isDir ? QStringLiteral("--") : format::formatFileSize(entry.size)},
            {QStringLiteral("timeText"), timeText(entry.modified)},
        });
    _remoteRows.setRows(list);
}

bool FileExplorerModel::isLoadingRemote() const
{
    auto* e = _explorer();
    return e && e->state().isLoadingRemote;
}

QString FileExplorerModel::remoteContent() const
{
    auto* e = _explorer();
    // Loading counts only together with a browsable device, so a listing still running for one
    // that left the list does not show as loading.
    const bool selected = deviceSelected();
    const auto content = rules::remoteContent(_deviceRows.count() > 0, selected, selected && isLoadingRemote(),
        e ? e->state().remoteEntries.size() : 0, e ? e->state().remotePath : std::nullopt);
    switch (content) {
    case rules::RemoteContent::noDevices:
        return QStringLiteral("noDevices");
    case rules::RemoteContent::noSelection:
        return QStringLiteral("noSelection");
    case rules::RemoteContent::loading:
        return QStringLiteral("loading");
    case rules::RemoteContent::emptyFolder:
        return QStringLiteral("emptyFolder");
    case rules::RemoteContent::notSharing:
        return QStringLiteral("notSharing");
    case rules::RemoteContent::rows:
        break;
    }
    return QStringLiteral("rows");
}

QString FileExplorerModel::remoteItemsText() const
{
    auto* e = _explorer();
    // Checked before the count, as the state can still hold entries of a device that is no longer
    // in the list.
    if (!deviceSelected())
        return QStringLiteral("Select a device to browse");
    return rules::itemsText(e ? e->state().remoteEntries.size() : 0);
}

QString FileExplorerModel::remoteSelectedText() const
{
    auto* e = _explorer();
    const qsizetype n = e ? e->state().selectedRemotePaths.size() : 0;
    return n > 0 ? rules::selectedText(n) : QString();
}

void FileExplorerModel::_syncOperations()
{
    QList<QVariantMap> list;
    auto* e = _explorer();
    const FileExplorerState none;
    const auto& ops = e ? e->state().operations : none.operations;
    // Walks the list backwards, so the last operation in the state becomes the first row.
    for (auto it = ops.crbegin(); it != ops.crend(); ++it) {
        const FileOperation& op = *it;
        const rules::OperationTexts t = rules::operationTexts(op);
        list.append(QVariantMap{
            {QStringLiteral("id"), op.id},
            {QStringLiteral("name"), op.name},
            {QStringLiteral("type"), op.type == FileOpType::download ? QStringLiteral("download") : "upload"},
            {QStringLiteral("status"), statusName(op.status)},
            {QStringLiteral("progress"), op.progress},
            {QStringLiteral("active"), t.active},
            {QStringLiteral("determinate"), t.determinate},
            {QStringLiteral("percent"), t.percent},
            {QStringLiteral("bytesLine"), t.bytesLine},
            {QStringLiteral("statusLine"), t.statusLine},
            {QStringLiteral("savedTo"), t.savedTo},
            {QStringLiteral("speedText"), t.speedText},
            {QStringLiteral("icon"), t.icon},
            {QStringLiteral("tone"), t.tone},
            {QStringLiteral("canCancel"), t.canCancel},
            {QStringLiteral("canRetry"), t.canRetry},
            {QStringLiteral("canDismiss"), t.canDismiss},
        });
    }
    _operationRows.setRows(list);
}

QString FileExplorerModel::activeOperationsText() const
{
    auto* e = _explorer();
    qsizetype active = 0;
    if (e)
        for (const FileOperation& op : e->state().operations)
            active += rules::isActive(op) ? 1 : 0;
    return rules::activeOperationsText(active);
}

// Done means anything not active, so failed and cancelled operations count as well as completed
// ones.
bool FileExplorerModel::hasDoneOperations() const
{
    auto* e = _explorer();
    if (e)
        for (const FileOperation& op : e->state().operations)
            if (!rules::isActive(op))
                return true;
    return false;
}

// ---- rules ----

double FileExplorerModel::handleWidth()
{
    return rules::kHandleWidth;
}

double FileExplorerModel::operationsMaxHeight()
{
    return rules::kOperationsMaxHeight;
}

// Adds a step to the current share, so `dx` is the movement since the previous call. Because the
// sum is clamped each time, movement beyond a limit is forgotten and the divider follows at once
// when the pointer turns back.
void FileExplorerModel::dragDivider(double dx, double availableWidth)
{
    setShare(rules::dragShare(_share, dx, availableWidth));
}

// Here `dx` is the whole movement since the drag began at `startShare`. From 0.5 over a width of
// 1000, 400 stops at 0.8 and going back to 300 still gives 0.8; dragDivider, given 400 and then
// -100, would end at 0.7.
void FileExplorerModel::dragDividerFrom(double startShare, double dx, double availableWidth)
{
    setShare(rules::dragShare(startShare, dx, availableWidth));
}

double FileExplorerModel::localWidth(double availableWidth) const
{
    return rules::localPaneWidth(availableWidth, _share);
}

QString FileExplorerModel::tap(const QString& rowKey)
{
    // Each row has its own buffer, kept between calls, so a tap on one row is not combined with a
    // tap on another.
    auto it = _taps.find(rowKey);
    if (it == _taps.end())
        it = _taps.insert(rowKey, shell::TapBuffer([this]() -> std::chrono::microseconds {
            // Read at every tap rather than when the buffer is made, so setting _tapClockMs later
            // also affects rows tapped before. A value of 0 or more replaces the steady clock and
            // is converted to microseconds: 1.5 becomes 1500.
            if (_tapClockMs >= 0)
                return std::chrono::microseconds(qint64(_tapClockMs * 1000));
            return shell::TapBuffer::steadyNow();
        }));
    QString result;
    // The callbacks refer to the local `result`, so they are valid during this call only. If the
    // buffer runs neither, the caller gets an empty string.
    it->handle([&] { result = QStringLiteral("select"); }, [&] { result = QStringLiteral("open"); });
    return result;
}

QStringList FileExplorerModel::localMenu(bool isDirectory) const
{
    return rules::localMenuEntries(isDirectory, deviceSelected());
}

QStringList FileExplorerModel::remoteMenu(bool isDirectory) const
{
    return rules::remoteMenuEntries(isDirectory);
}

QStringList FileExplorerModel::localPathsOf(const QVariantList& urls) const
{
    QStringList paths;
    for (const QVariant& v : urls) {
        const QUrl url = v.toUrl();
        // Entries that are not local files, such as a dropped web address, are skipped, so the
        // result can be shorter than the input or empty.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// ---- actions ----

void FileExplorerModel::pageShown()
{
    auto* e = _explorer();
    if (!e)
        return;
    // Before the start folder's first listing there is nothing to list again: that one is on its way.
    if (!e->state().localPath.isEmpty())
        (void)e->refreshLocal();
    // A remote listing under way is left to finish, since a newer one would overtake it and its
    // result would be discarded.
    if (e->state().selectedDeviceId && e->state().remotePath && !e->state().isLoadingRemote)
        (void)e->refreshRemote();
}

// The returned task is dropped on purpose, here and in the other actions: a QCoro task starts at
// the call and runs on without its Task object, and failures arrive as texts in the state. The
// notifier's coroutines take their arguments by value, so the caller's strings need not outlive
// the call.
void FileExplorerModel::navigateLocal(const QString& path)
{
    if (auto* e = _explorer())
        (void)e->navigateLocal(path);
}

void FileExplorerModel::refreshLocal()
{
    if (auto* e = _explorer())
        (void)e->refreshLocal();
}

void FileExplorerModel::navigateLocalUp()
{
    if (auto* e = _explorer())
        (void)e->navigateLocalUp();
}

void FileExplorerModel::selectLocal(const QString& path)
{
    if (auto* e = _explorer())
        e->selectLocal(path);
}

void FileExplorerModel::setSortBy(const QString& key)
{
    auto* e = _explorer();
    if (!e)
        return;
    // Any key other than "size" and "date" sorts by name.
    e->setSortBy(key == u"size" ? FileSortBy::size : key == u"date" ? FileSortBy::date : FileSortBy::name);
}

void FileExplorerModel::toggleHiddenFiles()
{
    if (auto* e = _explorer())
        e->toggleHiddenFiles();
}

void FileExplorerModel::deleteLocal(const QString& path)
{
    if (auto* e = _explorer())
        (void)e->deleteLocal({path});
}

void FileExplorerModel::renameLocal(const QString& path, const QString& newName)
{
    if (auto* e = _explorer())
        (void)e->renameLocal(path, newName);
}

void FileExplorerModel::createDirectory(const QString& name)
{
    if (auto* e = _explorer())
        (void)e->createDirectory(name);
}

void FileExplorerModel::importFromOS(const QStringList& paths)
{
    // An empty list, for instance from a drop without local files, starts nothing.
    if (auto* e = _explorer(); e && !paths.isEmpty())
        (void)e->importFromOS(paths);
}

void FileExplorerModel::selectDevice(const QString& deviceId)
{
    if (auto* e = _explorer())
        (void)e->selectDevice(deviceId);
}

void FileExplorerModel::navigateRemote(const QString& path)
{
    if (auto* e = _explorer())
        (void)e->navigateRemote(path);
}

void FileExplorerModel::refreshRemote()
{
    if (auto* e = _explorer())
        (void)e->refreshRemote();
}

void FileExplorerModel::navigateRemoteUp()
{
    if (auto* e = _explorer())
        (void)e->navigateRemoteUp();
}

void FileExplorerModel::selectRemote(const QString& name)
{
    if (auto* e = _explorer())
        e->selectRemote(name);
}

void FileExplorerModel::uploadFiles(const QStringList& paths)
{
    // Asks for a device that is still in the list, not merely for an id in the state, so nothing
    // is sent to one that has just gone offline.
    if (auto* e = _explorer(); e && deviceSelected() && !paths.isEmpty())
        (void)e->uploadFiles(paths);
}

void FileExplorerModel::downloadFile(const QString& remotePath, const QString& targetFolder)
{
    // An empty folder stands for "none chosen" and becomes nullopt, which leaves the target to the
    // notifier.
    if (auto* e = _explorer())
        (void)e->downloadFile(remotePath, targetFolder.isEmpty() ? std::nullopt : std::optional<QString>(targetFolder));
}

void FileExplorerModel::cancelOperation(const QString& id)
{
    if (auto* e = _explorer())
        e->cancelOperation(id);
}

// operationTexts sets canRetry for failed operations only; a cancelled one can be dismissed but
// gets no retry.
void FileExplorerModel::retryOperation(const QString& id)
{
    if (auto* e = _explorer())
        (void)e->retryOperation(id);
}

// Matches canDismiss, which operationTexts sets once an operation has completed, failed or been
// cancelled; while it is active, canCancel is set instead.
void FileExplorerModel::removeOperation(const QString& id)
{
    if (auto* e = _explorer())
        e->removeOperation(id);
}

void FileExplorerModel::clearCompletedOperations()
{
    if (auto* e = _explorer())
        e->clearCompletedOperations();
}

} // namespace tavelo::explorer
