#pragma once

#include "features/file_explorer/explorer_file_system.h"
#include "features/file_explorer/file_explorer_state.h"
#include "platform/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavelo::lan {
class CancelHandle;
class TransferService;
} // namespace tavelo::lan

namespace tavelo::explorer {

// The file explorer's one holder: a local folder, the shared folders of one paired device, and the queue of
// uploads and downloads. Its state is replaced whole; every failure ends as a text in the state (the page's
// `errorMessage`, or an operation's), nothing is thrown to the caller.
//
//   FileExplorerNotifier explorer(service);     // lists the start folder once the event loop runs
//   co_await explorer.selectDevice(id);         // the device's shared folders at "/"
//   co_await explorer.downloadFile("/rw/a.txt");
//
// Local file-system work runs on the thread pool. Listings are last-one-wins, local and remote apart: a listing
// overtaken by a newer one stores nothing, not even its error. Cancelling an operation stops its transfer: the
// bytes stop, a download's target stays as it was, and the operation stays cancelled. Names from a peer never leave the
// folder they belong to, and local copies and renames never leave a partial file under a final name nor replace a file
// they were not asked to.
class FileExplorerNotifier : public QObject {
    Q_OBJECT
public:
    struct Options {
        const ExplorerFileSystem* fileSystem = nullptr; // the real one when none
        // The environment's value of a variable, or none when unset.
        std::function<std::optional<QString>(const char*)> environment;
        const Clock* clock = nullptr; // the system clock when none; operation ids and speed samples
        bool listStartFolder = true;
    };

    explicit FileExplorerNotifier(lan::TransferService& service, Options options, QObject* parent = nullptr);
    explicit FileExplorerNotifier(lan::TransferService& service, QObject* parent = nullptr)
        : FileExplorerNotifier(service, Options{}, parent)
    {
    }
    ~FileExplorerNotifier() override;

    const FileExplorerState& state() const { return _state; }

    // Local side.
    QCoro::Task<void> navigateLocal(QString path);
    QCoro::Task<void> refreshLocal();
    QCoro::Task<void> navigateLocalUp();
    void selectLocal(const QString& path);
    void setSortBy(FileSortBy key);
    void toggleHiddenFiles();
    QCoro::Task<void> deleteLocal(QStringList paths);
    QCoro::Task<void> renameLocal(QString path, QString newName);
    QCoro::Task<void> createDirectory(QString name);
    QCoro::Task<void> importFromOS(QStringList paths);

    // Remote side and queue.
    QCoro::Task<void> selectDevice(QString deviceId);
    void clearDevice();
    QCoro::Task<void> navigateRemote(QString path);
    QCoro::Task<void> refreshRemote();
    QCoro::Task<void> navigateRemoteUp();
    void selectRemote(const QString& name);
    QCoro::Task<void> uploadFiles(QStringList localPaths);
    QCoro::Task<void> downloadFile(QString remotePath, std::optional<QString> targetFolder = std::nullopt);
    QCoro::Task<void> retryOperation(QString id);
    void cancelOperation(const QString& id);
    void removeOperation(const QString& id);
    void clearCompletedOperations();

    // The start folder: HOME (USERPROFILE only when HOME is unset) when it is a folder, else the parent of the
    // temporary folder.
    QString userHomeDirectory() const;
    // The error text of a failed remote listing.
    static QString remoteListingError(const QString& failure);
    // The order of the local listing for a key and direction: folders first both ways.
    static void sortEntries(QList<lan::LocalFileEntry>& entries, FileSortBy key, bool ascending);

Q_SIGNALS:
    void stateChanged();

private:
    void _publish(FileExplorerState next);
    // Runs one change of the local folder on the pool, then shows its failure after `failurePrefix`, or (emptying
    // the selection first when asked) lists the folder again.
    QCoro::Task<void> _changeLocal(std::function<void()> work, QString failurePrefix, bool clearSelection = false);
    void _updateOp(const QString& id, const std::function<FileOperation(const FileOperation&)>& change);
    const FileOperation* _op(const QString& id) const;
    QString _nextOpId();
    // The progress callback of one operation, with its own speed sample.
    std::function<void(qint64, qint64)> _progressOf(const QString& id);
    // Ends a run of an operation, unless it was cancelled or removed meanwhile.
    void _finishOp(const QString& id, const FileOperation::Changes& changes);
    QCoro::Task<void> _followRetriedUpload(QString opId, QString transferId);
    // The cancel handle of an operation's run, kept until the run ends.
    std::shared_ptr<lan::CancelHandle> _startRun(const QString& id);
    void _endRun(const QString& id, const std::shared_ptr<lan::CancelHandle>& handle);

    lan::TransferService& _service;
    const ExplorerFileSystem& _fs;
    const Clock& _clock;
    Options _options;
    FileExplorerState _state;
    int _opCounter = 0;
    int _localGeneration = 0;
    int _remoteGeneration = 0;
    QHash<QString, std::shared_ptr<lan::CancelHandle>> _runs; // by operation id, while its transfer runs
    QHash<QString, QString> _retriedTransfers; // operation id -> transfer id of a retried upload under way
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tavelo::explorer
