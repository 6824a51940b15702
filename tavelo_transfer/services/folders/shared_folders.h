#pragma once

#include "platform/preference_store.h"
#include "services/records/folder_records.h"
#include "services/records/transfer_record.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tavelo::lan {

// A remote path taken apart: the alias of a shared folder and the path inside it ("" for either when absent).
struct RemotePath {
    QString alias;
    QString path;
    bool operator==(const RemotePath&) const = default;
};

// How a client names a place in a peer's shared folders: leading "/" removed, split on "/", empty segments
// dropped; the first segment is the alias, the rest joined with "/" the path inside. "", "/" and "//" name the
// top level; "/Photos//2024/" is Photos and 2024.
RemotePath splitRemotePath(const QString& remotePath);

// The combined "path" of older requests: leading "/" removed, split on "/" keeping empty segments; alias = the
// first segment, path = the rest joined with "/" when there are at least two segments.
RemotePath splitCombinedRequestPath(const QString& path);

// `inside` joined under a shared folder's path (the folder itself for ""); an absolute `inside` stands alone,
// which the containment test then refuses.
QString joinShared(const QString& folderPath, const QString& inside);

// The last non-empty "/"-separated component of a path.
QString lastPathComponent(const QString& path);

// The history record of a completed download or upload through a shared folder: one file without digest or
// modification time, `size` bytes. Its id is given when it is recorded.
FinishedTransfer exchangeRecord(const QString& deviceId, const QString& deviceName, TransferDirection direction,
    const QString& fileName, qint64 size, const QDateTime& startedAt, const QString& savedPath);

// The folders this device shares, by alias in the order they were first shared, kept under
// "shared_directories" in the preferences as a JSON array.
class SharedFolders {
public:
    static inline const QString kPreferenceKey = QStringLiteral("shared_directories");

    explicit SharedFolders(std::shared_ptr<PreferenceStore> prefs);

    QList<SharedDirectory> getSharedDirectories() const { return _table; }
    std::optional<SharedDirectory> find(const QString& alias) const;

    // Adds or replaces the folder under `alias` (an alias already present keeps its place) and saves the table.
    // ArgumentError when the alias is empty or holds "/" or "\", or when no folder exists at `path`.
    void shareDirectory(const QString& path, const QString& alias, bool readOnly);
    // Moves the folder of `alias` to `newAlias` with the flag (replacing an entry under `newAlias` in its place,
    // else at the end) and saves; an unknown alias changes and saves nothing.
    void updateSharedDirectory(const QString& alias, const QString& newAlias, bool readOnly);
    // Removes the folder under `alias`, if any, and saves.
    void unshareDirectory(const QString& alias);

    // Fills the table from the preferences; the first malformed element ends the load, keeping those before it.
    void loadSharedDirectories();

private:
    // Writes the whole table; a failure is ignored.
    void _saveSharedDirectories() const;
    void _put(const SharedDirectory& directory);

    std::shared_ptr<PreferenceStore> _prefs;
    QList<SharedDirectory> _table;
};

} // namespace tavelo::lan
