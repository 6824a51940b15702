#pragma once

#include "android_fs_entry.h"

#include <QDateTime>
#include <QString>

namespace tavelo::usb {

// The media type of a file name by its extension (the text after the last ".", lower-cased);
// "application/octet-stream" for a name without one or an extension not in the table.
QString guessContentType(const QString& name);

// The entity tag of a file or folder: the generation its path has in the server (which every change the server
// makes moves on), its modification time and its size ("\"<hex>-<hex>-<hex>\""); weak when the file may still change
// within the same modification second, unseen by the server: then "W/" in front and "-w" at the end of the value, so
// that a tag read while weak never names the bytes that the strong tag (same time and size) names later.
QString entityTag(const AndroidFsEntry& entry, quint64 generation, bool weak);
// Whether `entry`, seen at `now`, was modified so recently (within kWeakTagSeconds; or in the future, by the phone's
// clock) that another change in the same second would keep its modification time.
bool isRecentlyModified(const AndroidFsEntry& entry, const QDateTime& now);
// How long after its modification second a file's tag stays weak.
constexpr qint64 kWeakTagSeconds = 2;

// One entry of a PROPFIND answer; an immutable value.
struct DavResource {
    QString href; // the entry's URL path, already percent-encoded
    QString displayName;
    bool isCollection = false;
    qint64 size = 0; // reported for files only
    QDateTime modified;
    QString contentType; // reported for files only
    QString etag; // reported for files only

    static DavResource fromEntry(const AndroidFsEntry& entry, const QString& href, const QString& etag);
};

} // namespace tavelo::usb
