#pragma once

#include "services/records/folder_records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tavelo::explorer {

enum class FileSortBy { name, size, date };
enum class FileOpType { upload, download };
enum class FileOpStatus { pending, inProgress, completed, failed, cancelled };

// One upload or download of one file in the explorer's queue. Only the progress fields ever change.
struct FileOperation {
    QString id; // "op_<n>_<ms since the epoch>"
    FileOpType type = FileOpType::upload;
    QString name;
    QString sourcePath; // upload: the local file; download: the remote path
    QString destination; // upload: "remote:" + folder + "/" + name; download: the local target
    QString deviceId;
    FileOpStatus status = FileOpStatus::pending;
    double progress = 0;
    qint64 speed = 0; // bytes per second
    qint64 totalBytes = 0;
    qint64 bytesTransferred = 0;
    std::optional<QString> errorMessage;

    struct Changes {
        std::optional<FileOpStatus> status;
        std::optional<double> progress;
        std::optional<qint64> speed;
        std::optional<qint64> totalBytes;
        std::optional<qint64> bytesTransferred;
        std::optional<QString> errorMessage;
        bool clearError = false;
    };
    FileOperation copyWith(const Changes& c) const;

    bool operator==(const FileOperation&) const = default;
};

// The explorer's whole state, replaced on every change. An absent or empty optional in Changes keeps a field;
// the clear flags are the only way to empty a nullable one.
struct FileExplorerState {
    QString localPath;
    QList<lan::LocalFileEntry> localEntries;
    std::optional<QString> remotePath;
    QList<lan::RemoteDirEntry> remoteEntries;
    std::optional<QString> selectedDeviceId;
    FileSortBy sortBy = FileSortBy::name;
    bool sortAscending = true;
    bool isLoadingLocal = false;
    bool isLoadingRemote = false;
    std::optional<QString> errorMessage;
    QSet<QString> selectedLocalPaths;
    QSet<QString> selectedRemotePaths;
    QList<FileOperation> operations;
    bool showHiddenFiles = false;

    struct Changes {
        std::optional<QString> localPath;
        std::optional<QList<lan::LocalFileEntry>> localEntries;
        std::optional<QString> remotePath;
        std::optional<QList<lan::RemoteDirEntry>> remoteEntries;
        std::optional<QString> selectedDeviceId;
        std::optional<FileSortBy> sortBy;
        std::optional<bool> sortAscending;
        std::optional<bool> isLoadingLocal;
        std::optional<bool> isLoadingRemote;
        std::optional<QString> errorMessage;
        std::optional<QSet<QString>> selectedLocalPaths;
        std::optional<QSet<QString>> selectedRemotePaths;
        std::optional<QList<FileOperation>> operations;
        std::optional<bool> showHiddenFiles;
        bool clearError = false;
        bool clearRemotePath = false;
        bool clearSelectedDevice = false;
    };
    FileExplorerState copyWith(const Changes& c) const;

    bool operator==(const FileExplorerState&) const = default;
};

} // namespace tavelo::explorer
