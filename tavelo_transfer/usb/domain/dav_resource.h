#pragma once

#include "android_fs_entry.h"

#include <QDateTime>
#include <QString>

namespace tavelo::usb {

// The media type of a file name by its extension (the text after the last ".", lower-cased);
// "application/octet-stream" for a name without one or an extension not in the table.
QString guessContentType(const QString& name);

// The entity tag of a file or folder: its modification time and size, as a strong validator ("\"<hex>-<hex>\"").
QString entityTag(const AndroidFsEntry& entry);

// One entry of a PROPFIND answer; an immutable value.
struct DavResource {
    QString href; // the entry's URL path, already percent-encoded
    QString displayName;
    bool isCollection = false;
    qint64 size = 0; // reported for files only
    QDateTime modified;
    QString contentType; // reported for files only
    QString etag; // reported for files only

    static DavResource fromEntry(const AndroidFsEntry& entry, const QString& href);
};

} // namespace tavelo::usb
