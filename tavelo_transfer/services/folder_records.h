#pragma once

#include "services/models.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tavelo::lan {

// (bytes so far, total bytes) of a download from or an upload into a peer's shared folder.
using ByteProgress = std::function<void(qint64 done, qint64 total)>;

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
