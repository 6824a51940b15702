#pragma once

#include "features/file_explorer/file_explorer_state.h"
#include "shell/tap_buffer.h"
#include "widgets/row_list_model.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavelo::explorer {

class FileExplorerNotifier;

// The explorer page's view of the explorer's holder and of the ring's device list, with every rule of the page (see
// explorer_rules.h); the page only lays out, draws and forwards input here. The listings, the devices and the
// operations are list models whose rows stay while the state changes (a progress step changes its operation's roles
// and nothing else; a selection changes no listing); the rest is read again on `changed`. Actions are not awaited:
// the page follows the state.
//   FileExplorerModel { notifier: Providers.explorer; ring: Providers.ring }
//
// A local entry (key path): name, path, isDir, extension, sizeText ("--" for folders), timeText.
// A remote entry (key remotePath): name, remotePath, isDir, extension, sizeText, timeText.
// A device (key id): id, name, type ("desktop", "laptop", "phone", "tablet", "other").
// An operation (newest first, key id): id, name, type, status, progress, active, determinate, percent, bytesLine,
// statusLine, savedTo, speedText, icon, tone, canCancel, canRetry, canDismiss.
class FileExplorerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* notifier READ notifier WRITE setNotifier NOTIFY holdersChanged)
    Q_PROPERTY(QObject* ring READ ring WRITE setRing NOTIFY holdersChanged)
    // The width share of the local pane, 0.2 to 0.8.
    Q_PROPERTY(double share READ share WRITE setShare NOTIFY shareChanged)
    // Milliseconds of a monotonic clock for the rows' double taps; tests set it, -1 reads the real clock.
    Q_PROPERTY(double tapClockMs MEMBER _tapClockMs)
    Q_PROPERTY(double handleWidth READ handleWidth CONSTANT)
    Q_PROPERTY(double operationsMaxHeight READ operationsMaxHeight CONSTANT)

    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool accessDenied READ accessDenied NOTIFY changed)

    Q_PROPERTY(QString localPath READ localPath NOTIFY changed)
    Q_PROPERTY(QString localRoot READ localRoot NOTIFY changed)
    Q_PROPERTY(QVariantList localSegments READ localSegments NOTIFY changed)
    Q_PROPERTY(QObject* localEntries READ localEntries CONSTANT)
    Q_PROPERTY(QStringList selectedLocalPaths READ selectedLocalPaths NOTIFY changed)
    Q_PROPERTY(bool isLoadingLocal READ isLoadingLocal NOTIFY changed)
    Q_PROPERTY(bool showHiddenFiles READ showHiddenFiles NOTIFY changed)
    Q_PROPERTY(QString hiddenFilesTooltip READ hiddenFilesTooltip NOTIFY changed)
    Q_PROPERTY(QString sortBy READ sortBy NOTIFY changed)
    Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY changed)
    Q_PROPERTY(QString localItemsText READ localItemsText NOTIFY changed)
    Q_PROPERTY(QString localSelectedText READ localSelectedText NOTIFY changed)

    Q_PROPERTY(QObject* devices READ devices CONSTANT)
    // The chosen device, when it is still listed ("" otherwise: the pane draws as if none were chosen).
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(bool deviceSelected READ deviceSelected NOTIFY changed)
    Q_PROPERTY(QString remotePath READ remotePath NOTIFY changed)
    Q_PROPERTY(bool hasRemotePath READ hasRemotePath NOTIFY changed)
    Q_PROPERTY(QVariantList remoteSegments READ remoteSegments NOTIFY changed)
    Q_PROPERTY(QObject* remoteEntries READ remoteEntries CONSTANT)
    // Names, as the holder selects remote entries.
    Q_PROPERTY(QStringList selectedRemoteNames READ selectedRemoteNames NOTIFY changed)
    Q_PROPERTY(bool isLoadingRemote READ isLoadingRemote NOTIFY changed)
    // "noDevices", "noSelection", "loading", "emptyFolder", "notSharing" or "rows".
    Q_PROPERTY(QString remoteContent READ remoteContent NOTIFY changed)
    Q_PROPERTY(QString remoteItemsText READ remoteItemsText NOTIFY changed)
    Q_PROPERTY(QString remoteSelectedText READ remoteSelectedText NOTIFY changed)

    Q_PROPERTY(QObject* operations READ operations CONSTANT)
    Q_PROPERTY(QString activeOperationsText READ activeOperationsText NOTIFY operationsChanged)
    Q_PROPERTY(bool hasDoneOperations READ hasDoneOperations NOTIFY operationsChanged)

public:
    explicit FileExplorerModel(QObject* parent = nullptr);

    QObject* notifier() const;
    void setNotifier(QObject* notifier);
    QObject* ring() const { return _ring; }
    void setRing(QObject* ring);
    double share() const { return _share; }
    static double handleWidth();
    static double operationsMaxHeight();
    void setShare(double share);

    QString errorMessage() const;
    bool accessDenied() const;
    QString localPath() const;
    QString localRoot() const;
    QVariantList localSegments() const;
    kit::RowListModel* localEntries() { return &_localRows; }
    QStringList selectedLocalPaths() const;
    bool isLoadingLocal() const;
    bool showHiddenFiles() const;
    QString hiddenFilesTooltip() const;
    QString sortBy() const;
    bool sortAscending() const;
    QString localItemsText() const;
    QString localSelectedText() const;
    kit::RowListModel* devices() { return &_deviceRows; }
    QString deviceId() const;
    bool deviceSelected() const { return !deviceId().isEmpty(); }
    QString remotePath() const;
    bool hasRemotePath() const;
    QVariantList remoteSegments() const;
    kit::RowListModel* remoteEntries() { return &_remoteRows; }
    QStringList selectedRemoteNames() const;
    bool isLoadingRemote() const;
    QString remoteContent() const;
    QString remoteItemsText() const;
    QString remoteSelectedText() const;
    kit::RowListModel* operations() { return &_operationRows; }
    QString activeOperationsText() const;
    bool hasDoneOperations() const;

    // The divider dragged `dx` pixels over `availableWidth` (from the share `startShare` where the drag began);
    // the local pane's width.
    Q_INVOKABLE void dragDivider(double dx, double availableWidth);
    Q_INVOKABLE void dragDividerFrom(double startShare, double dx, double availableWidth);
    Q_INVOKABLE double localWidth(double availableWidth) const;
    // A row's tap: "select" at once, or "open" for a second tap within 300 ms of the last (per row key).
    Q_INVOKABLE QString tap(const QString& rowKey);
    Q_INVOKABLE QStringList localMenu(bool isDirectory) const;
    Q_INVOKABLE QStringList remoteMenu(bool isDirectory) const;
    // Local paths from a drop's URLs (file URLs only).
    Q_INVOKABLE QStringList localPathsOf(const QVariantList& urls) const;

    // The page was made (its section shown, again or first): the folders it shows are listed afresh, since nothing
    // watches them while the page is away. The listings kept meanwhile show until the new ones come.
    Q_INVOKABLE void pageShown();
    Q_INVOKABLE void navigateLocal(const QString& path);
    Q_INVOKABLE void refreshLocal();
    Q_INVOKABLE void navigateLocalUp();
    Q_INVOKABLE void selectLocal(const QString& path);
    Q_INVOKABLE void setSortBy(const QString& key);
    Q_INVOKABLE void toggleHiddenFiles();
    Q_INVOKABLE void deleteLocal(const QString& path);
    Q_INVOKABLE void renameLocal(const QString& path, const QString& newName);
    Q_INVOKABLE void createDirectory(const QString& name);
    Q_INVOKABLE void importFromOS(const QStringList& paths);

    Q_INVOKABLE void selectDevice(const QString& deviceId);
    Q_INVOKABLE void navigateRemote(const QString& path);
    Q_INVOKABLE void refreshRemote();
    Q_INVOKABLE void navigateRemoteUp();
    Q_INVOKABLE void selectRemote(const QString& name);
    // Uploads only while a device is chosen.
    Q_INVOKABLE void uploadFiles(const QStringList& paths);
    // An empty target folder: the download folder.
    Q_INVOKABLE void downloadFile(const QString& remotePath, const QString& targetFolder = {});
    Q_INVOKABLE void cancelOperation(const QString& id);
    Q_INVOKABLE void retryOperation(const QString& id);
    Q_INVOKABLE void removeOperation(const QString& id);
    Q_INVOKABLE void clearCompletedOperations();

Q_SIGNALS:
    void changed();
    void operationsChanged();
    void holdersChanged();
    void shareChanged();

private:
    // Emits the signals of the parts that changed since the last call (all of them with `all`).
    void _onChanged(bool all = false);
    FileExplorerNotifier* _explorer() const;
    QList<lan::DeviceInfo> _browsableDevices() const;
    void _syncLocal();
    void _syncRemote();
    void _syncDevices();
    void _syncOperations();

    QPointer<QObject> _notifier;
    QPointer<QObject> _ring;
    double _share = 0.5;
    double _tapClockMs = -1;
    QHash<QString, shell::TapBuffer> _taps;
    bool _clearScheduled = false;
    // What the last signals reflected.
    QList<lan::LocalFileEntry> _shownLocal;
    QList<lan::RemoteDirEntry> _shownRemote;
    std::optional<QString> _shownRemotePath;
    QList<FileOperation> _shownOperations;
    kit::RowListModel _localRows;
    kit::RowListModel _remoteRows;
    kit::RowListModel _deviceRows;
    kit::RowListModel _operationRows;
};

} // namespace tavelo::explorer
