#pragma once

#include "services/records/models.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace tavelo::lan {

// (bytes so far, total bytes) of a download from or an upload into a peer's shared folder.
using ByteProgress = std::function<void(qint64 done, qint64 total)>;

// Stops one download from or upload into a peer's shared folder. The caller keeps it and calls cancel(); the
// engine watches it while the exchange runs and then fails the exchange with "Cancelled", closes its connection
// and discards what it staged (the target stays as it was). Used on the event loop's thread only.
//   auto cancel = std::make_shared<CancelHandle>();
//   auto step = service.downloadRemoteFile(id, "Photos/a.jpg", target, {}, cancel);  ...  cancel->cancel();
class CancelHandle {
public:
    // Marks the handle cancelled and runs the watcher once; later calls do nothing.
    void cancel()
    {
        if (std::exchange(_cancelled, true))
            return;
        if (auto watcher = std::exchange(_watcher, {}))
            watcher();
    }
    bool isCancelled() const { return _cancelled; }
    // The engine's side: `watcher` runs at the cancel (at once when already cancelled); an empty one stops watching.
    void watch(std::function<void()> watcher)
    {
        _watcher = std::move(watcher);
        if (_cancelled && _watcher)
            std::exchange(_watcher, {})();
    }

private:
    bool _cancelled = false;
    std::function<void()> _watcher;
};

// One folder this device shares with its paired devices, under the alias they see it by.
struct SharedDirectory {
    QString path; // absolute and lexically normalised; links not resolved
    QString alias;
    bool readOnly = false; // peers may list and download, not upload

    // {"path", "alias", "readOnly"} in that order.
    Json toJson() const;
    // Throws DecodeError unless "path" and "alias" are texts and "readOnly" is a boolean, null or absent
    // (null and absent read as read-only).
    static SharedDirectory fromJson(const Json& j);

    bool operator==(const SharedDirectory&) const = default;
};

// One entry of a peer's folder listing.
struct RemoteDirEntry {
    QString name; // the last path component, or a shared folder's alias at the top level
    bool isDir = false;
    qint64 size = 0;
    QDateTime modified;

    // {"name", "isDir", "size", "modified"}; "modified" as local time without a zone, with milliseconds.
    Json toJson() const;
    // Throws DecodeError unless "name" is a text, "isDir" a boolean, "size" an integer and "modified" a date text
    // (with or without fraction and zone).
    static RemoteDirEntry fromJson(const Json& j);

    bool operator==(const RemoteDirEntry&) const = default;
};

// One row of a local folder listing, shown beside remote entries.
struct LocalFileEntry {
    QString name;
    QString path;
    bool isDir = false;
    qint64 size = 0;
    QDateTime modified;

    bool operator==(const LocalFileEntry&) const = default;
};

} // namespace tavelo::lan
