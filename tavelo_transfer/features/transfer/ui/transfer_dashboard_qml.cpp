/*
 * Feeds the transfers page from two holders, turning live transfers and history records into keyed
 * rows and passing the page's commands on. Setting a holder or the service reconnects the signals
 * and rebuilds both lists. After that, a change of the live transfers rebuilds the active rows
 * alone, while a change of the history rebuilds the record rows and emits changed(). The holders
 * are kept as QPointer and tested before use, so a missing one gives empty rows, zeros and
 * commands that do nothing. The service is read for the download folder only, at each sync.
 */
#include "features/transfer/ui/transfer_dashboard_qml.h"

#include "app_localizations.h"
#include "features/history/history_notifier.h"
#include "features/transfer/transfer_notifier.h"
#include "features/transfer/ui/transfer_dashboard.h"
#include "features/transfer/ui/transfer_views.h"
#include "notifications/app_notification.h"
#include "services/transfer_service.h"
#include "shared/platform/open_path.h"
#include "shell/format_utils.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

namespace tavelo::transfer {

namespace {

// The length is passed with the pointer, so the name does not have to end in a null byte.
template <typename E> QString nameOf(E value)
{
    const auto n = lan::enumName(value);
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

QVariantList filesOf(const QList<lan::FileEntry>& files)
{
    QVariantList out;
    // Sizes go out as double, the number type of JavaScript, which is exact for whole numbers up
    // to 2^53.
    for (const lan::FileEntry& f : files)
        out << QVariantMap{{QStringLiteral("fileName"), f.fileName()}, {QStringLiteral("size"), double(f.size)}};
    return out;
}

// isFile is also false when no location is known or nothing is at the path, so the folder wording
// doubles as the fallback.
QString locationLabel(lan::TransferDirection direction, bool isFile)
{
    if (direction == lan::TransferDirection::receive)
        return isFile ? QStringLiteral("Saved to") : QStringLiteral("Saved in");
    return isFile ? QStringLiteral("Sent from") : QStringLiteral("Sent from folder");
}

} // namespace

// The role names must match the map keys written in _syncActive() and _syncRecords(), so a new
// role needs a change in both places. The name after each list is the key that identifies a row
// from one update to the next.
TransferDashboardModel::TransferDashboardModel(QObject* parent)
    : QObject(parent)
    , _activeRows({"transferId", "displayName", "iconExtension", "several", "direction", "peerName", "downloadDir",
                      "state", "preparing", "waiting", "running", "fraction", "percent", "speedText"},
          "transferId", this)
    , _records({"id", "title", "iconExtension", "several", "direction", "deviceName", "sizeText", "state", "timeAgo",
                   "hasLocation", "path", "exists", "isFile", "canOpen", "canReveal", "canSendAgain", "files",
                   "dateText", "durationText", "speedText", "locationLabel"},
          "id", this)
{
}

QObject* TransferDashboardModel::transfers() const
{
    return _transfers.data();
}
QObject* TransferDashboardModel::history() const
{
    return _history.data();
}
QObject* TransferDashboardModel::service() const
{
    return _service.data();
}

void TransferDashboardModel::setTransfers(QObject* transfers)
{
    // An object of another type casts to null and so acts like clearing the holder.
    _transfers = qobject_cast<TransferNotifier*>(transfers);
    _connect();
}

void TransferDashboardModel::setHistory(QObject* history)
{
    _history = qobject_cast<history::HistoryNotifier*>(history);
    _connect();
}

void TransferDashboardModel::setService(QObject* service)
{
    // No signal of the service is connected. The call to _connect() is there for its rebuild,
    // because the download folder goes into the rows of both lists.
    _service = qobject_cast<lan::TransferService*>(service);
    _connect();
}

void TransferDashboardModel::setLanguage(const QString& language)
{
    if (language == _language)
        return;
    // The language is stored before the sync, which reads it for the "time ago" texts. The active
    // rows use no language texts and are left alone.
    _language = language;
    _syncRecords();
    Q_EMIT changed();
}

void TransferDashboardModel::_connect()
{
    // The old connections go first. Otherwise, setting one holder would connect the other a second
    // time and run its slot twice per change, and a replaced holder would go on triggering syncs.
    for (const auto& c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    // Active rows report through their own list model, so changed() is not emitted here: the
    // properties that use it depend on the history or the language.
    if (_transfers)
        _connections << connect(
            _transfers, &TransferNotifier::stateChanged, this, &TransferDashboardModel::_syncActive);
    if (_history)
        _connections << connect(_history, &history::HistoryNotifier::stateChanged, this, [this] {
            _syncRecords();
            Q_EMIT changed();
        });
    // Both lists are rebuilt before the signals go out, so a handler that reads them finds the new
    // holders' rows. With a holder gone, this is also what empties its list.
    _syncActive();
    _syncRecords();
    Q_EMIT holdersChanged();
    Q_EMIT changed();
}

QString TransferDashboardModel::downloadDir() const
{
    return _service ? _service->config().downloadDir : QString();
}

void TransferDashboardModel::_syncActive()
{
    QList<QVariantMap> rows;
    if (_transfers) {
        const TransferDashboardState& state = _transfers->state();
        const QString folder = downloadDir();
        for (const lan::TransferStatus& t : state.activeTransfers) {
            // A transfer without an event yet gets a null pointer and falls back to its status.
            // The pointer leads into the notifier's map, so it must not be kept beyond this pass.
            const auto it = state.progressMap.constFind(t.transferId);
            const lan::TransferProgress* event = it == state.progressMap.constEnd() ? nullptr : &*it;
            const ActiveRowValues v = activeRowValues(&t, event);
            // The icon follows the file being moved. For a transfer of five files with the current
            // file "a.pdf", the list has one name, so the row gets that file's extension and
            // several is false. Before the first such event, all five names are listed, the
            // extension is empty and several is true.
            const QStringList names
                = event && !event->currentFile.isEmpty() ? QStringList{event->currentFile} : iconNames(t.files);
            const auto icon = transferIcon(names);
            // The fraction is clamped just as percent() does it, so the bar and the figure agree
            // when a progress value is out of range.
            rows << QVariantMap{
                {QStringLiteral("transferId"), t.transferId},
                {QStringLiteral("displayName"), activeDisplayName(&t, event)},
                {QStringLiteral("iconExtension"), icon.value_or(QString())},
                {QStringLiteral("several"), !icon && !names.isEmpty()},
                {QStringLiteral("direction"), nameOf(t.direction)},
                {QStringLiteral("peerName"), t.senderName.isEmpty() ? QStringLiteral("Unknown") : t.senderName},
                {QStringLiteral("downloadDir"), t.direction == lan::TransferDirection::receive ? folder : QString()},
                {QStringLiteral("state"), nameOf(v.state)},
                {QStringLiteral("preparing"), v.preparing},
                {QStringLiteral("waiting"), v.waiting()},
                {QStringLiteral("running"), v.running()},
                {QStringLiteral("fraction"), std::clamp(v.fraction, 0.0, 1.0)},
                {QStringLiteral("percent"), v.percent()},
                {QStringLiteral("speedText"), v.speedText()},
            };
        }
    }
    _activeRows.setRows(rows);
}

void TransferDashboardModel::_syncRecords()
{
    if (!_history) {
        _records.setRows({});
        return;
    }
    const QString folder = downloadDir();
    // The cache sees only the records, so it can't notice a new folder by itself. With "a.txt"
    // received under "/old", the row would keep "/old/a.txt" after the folder became "/new".
    if (folder != _recordsFolder || _language != _recordsLanguage)
        _recordCache.clear();
    _recordsFolder = folder;
    _recordsLanguage = _language;
    const QList<lan::TransferRecord>& records = _history->filteredRecords();
    // A row's file query and texts are built when its record changed; only "time ago" follows the clock.
    QList<QVariantMap> rows = _recordCache.rows(records, &lan::TransferRecord::id, [&](const lan::TransferRecord& r) {
        // The file query runs only when the row is built, so exists, canOpen and canReveal
        // describe that moment and stay as they are while the cached row is reused.
        const auto location = recordLocation(r, folder);
        // Opening and revealing both need a completed transfer, and opening also needs a single
        // file. A completed receive of three files without a saved path resolves to the download
        // folder, so it can be revealed but not opened.
        const bool completed = r.state == lan::TransferState::completed;
        const auto icon = transferIcon(iconNames(r.files));
        const auto duration = r.durationMs();
        return QVariantMap{
            {QStringLiteral("id"), r.id},
            {QStringLiteral("title"), recordDisplayName(r)},
            {QStringLiteral("iconExtension"), icon.value_or(QString())},
            {QStringLiteral("several"), !icon && !r.files.isEmpty()},
            {QStringLiteral("direction"), nameOf(r.direction)},
            {QStringLiteral("deviceName"), r.deviceName},
            {QStringLiteral("sizeText"), format::formatFileSize(r.totalBytes)},
            {QStringLiteral("state"), nameOf(r.state)},
            {QStringLiteral("hasLocation"), location.has_value()},
            {QStringLiteral("path"), location ? location->path : QString()},
            {QStringLiteral("exists"), location && location->exists},
            {QStringLiteral("isFile"), location && location->isFile},
            {QStringLiteral("canOpen"), location && location->exists && location->isFile && completed},
            {QStringLiteral("canReveal"), location && location->exists && completed},
            {QStringLiteral("canSendAgain"), r.canSendAgain()},
            {QStringLiteral("files"), filesOf(r.files)},
            {QStringLiteral("dateText"), format::formatDateTime(r.startedAt)},
            {QStringLiteral("durationText"),
                duration ? format::formatDuration(std::chrono::milliseconds(*duration)) : QString()},
            {QStringLiteral("speedText"), r.averageSpeed > 0 ? format::formatSpeed(r.averageSpeed) : QString()},
            {QStringLiteral("locationLabel"), locationLabel(r.direction, location && location->isFile)},
        };
    });
    const auto texts = textsOf(_language);
    // The time is written into this copy at every sync, which keeps it out of the cached rows.
    // Matching by index relies on the cache returning one row per record in the order of the
    // records.
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].insert(QStringLiteral("timeAgo"), format::formatTimeAgo(records.at(i).startedAt, *texts));
    _records.setRows(rows);
}

bool TransferDashboardModel::hasRecords() const
{
    return _history && !_history->state().records.isEmpty();
}
int TransferDashboardModel::statsCount() const
{
    return _history ? int(_history->state().stats.totalTransfers) : 0;
}
QString TransferDashboardModel::statsTotal() const
{
    return format::formatFileSize(_history ? _history->state().stats.totalBytes : 0);
}
QString TransferDashboardModel::topDevice() const
{
    return _history ? _history->state().stats.mostActiveDevice.value_or(QString()) : QString();
}
int TransferDashboardModel::filter() const
{
    return _history ? int(_history->state().filter) : 0;
}
QString TransferDashboardModel::searchQuery() const
{
    return _history ? _history->state().searchQuery : QString();
}
bool TransferDashboardModel::hasMore() const
{
    return _history && _history->state().hasMore;
}
bool TransferDashboardModel::isLoading() const
{
    return _history && _history->state().isLoading;
}

void TransferDashboardModel::loadMore()
{
    if (_history)
        (void)_history->loadMore();
}

void TransferDashboardModel::refresh()
{
    if (_history)
        (void)_history->refresh();
}

void TransferDashboardModel::setFilter(int filter)
{
    // QML can pass any int, so a value outside 0 to 2 is ignored and the current filter stays.
    if (_history && filter >= 0 && filter <= 2)
        _history->setFilter(history::HistoryFilter(filter));
}

void TransferDashboardModel::setSearchQuery(const QString& text)
{
    if (_history)
        _history->setSearchQuery(text);
}

namespace {

// Runs an operation whose failure only goes to the log.
QCoro::Task<void> logFailure(QCoro::Task<void> task, const char* what)
{
    // A QCoro task starts at once and runs on after its Task object is dropped, so callers can
    // discard the result. The exception surfaces at co_await, which is why that has to be inside
    // the try. The label is held as a bare pointer across the wait, so pass string literals.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Transfers]" << what << "failed:" << e.what();
    }
}

} // namespace

void TransferDashboardModel::deleteRecord(const QString& id)
{
    if (_history)
        (void)logFailure(_history->deleteRecord(id), "deleting a record");
}

void TransferDashboardModel::clearAll()
{
    if (_history)
        (void)logFailure(_history->clearAll(), "clearing the history");
}

void TransferDashboardModel::cancelTransfer(const QString& transferId)
{
    if (_transfers)
        (void)logFailure(_transfers->cancelTransfer(transferId), "cancelling");
}

void TransferDashboardModel::sendAgain(const QString& recordId)
{
    if (!_transfers || !_history)
        return;
    // The record is copied because the history may change its list while the send is awaited. The
    // search covers the unfiltered records, so one hidden by the filter is found too, and an
    // unknown id ends the call without a notice.
    std::optional<lan::TransferRecord> record;
    for (const lan::TransferRecord& r : _history->state().records)
        if (r.id == recordId)
            record = r;
    if (!record)
        return;
    (void)[](QPointer<TransferDashboardModel> self, TransferNotifier * transfers, lan::TransferRecord record,
        QString language)
        ->QCoro::Task<void>
    {
        // Everything the coroutine needs comes in as parameters, which live in its frame. Captures
        // would dangle, because the lambda object is destroyed at the end of the calling statement
        // while the send may still be running.
        const auto texts = textsOf(language);
        try {
            const TransferNotifier::SendAgainResult result = co_await transfers->sendAgain(record);
            // The model can be destroyed during the wait, and then no notice is posted. The
            // failure path below makes the same check.
            if (!self)
                co_return;
            QStringList names;
            for (const QString& path : result.missing)
                names << QFileInfo(path).fileName();
            const QString description = names.join(QStringLiteral(", "));
            // There are three outcomes. Nothing sent is an error, even if no file is listed as
            // missing. A send with "/docs/x.txt" missing is a warning that names "x.txt", and a
            // send with nothing missing is a plain notice.
            if (!result.sent)
                kit::AppNotification::error(texts->sendAgainNothingLeft(), description);
            else if (!names.isEmpty())
                kit::AppNotification::warning(texts->sendAgainMissing(), description);
            else
                kit::AppNotification::info(texts->sendAgainStarted(record.deviceName));
        } catch (const std::exception& e) {
            if (self)
                kit::AppNotification::error(texts->sendFailedSnackbar(QString::fromUtf8(e.what())));
        }
    }
    (this, _transfers.data(), *record, _language);
}

// The path is used as given and not checked against the rows, so the caller decides from canOpen
// whether to offer this.
void TransferDashboardModel::openPath(const QString& path)
{
    (void)shared::openInFileManager(path);
}

void TransferDashboardModel::revealPath(const QString& path)
{
    (void)shared::revealInFileManager(path);
}

} // namespace tavelo::transfer
