#pragma once

// What the Android explorer shows about one phone file: its kind, sizes and date as display texts, with the size,
// date and count formatters that the explorer's rows and tiles share.
//
//   const FileDetailsText texts = usb_l10n::fileDetailsText(*localizations);
//   const FileDetails details = FileDetails::of(entry, texts);      // details.kind == "PDF document"
//   FileDetails::formatSize(1536, texts);                             // "2 KB"
//
// The formatters take any value and never fail: a negative size reads "0 B".

#include "android_fs_entry.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tavelo::usb {

// The texts and parameterised texts that the details need, taken from the language once per build so that this
// code does not depend on the localisation classes.
struct FileDetailsText {
    using Format = std::function<QString(const QString&)>;

    QString symlink;
    QString folder;
    QString file;
    Format fileExt; // "<ext> file"
    Format image; // "<format> image"
    Format video;
    Format audio;
    Format document;
    QString spreadsheet;
    QString text;
    Format data; // "<format> data"
    QString archive;
    Format archiveFormat; // "<format> archive"
    QString androidApp;
    QString unitB;
    QString unitKB;
    QString unitMB;
    QString unitGB;
    QString decimalSeparator;
    // "<number> bytes": the byte count (which picks the language's plural form) and its digits grouped.
    std::function<QString(qint64, const QString&)> exactBytes;
    QString folderEmpty;
    std::function<QString(qint64)> itemCount; // "<count> items", with the language's plural
};

struct FileDetails {
    QString name; // the last path component
    QString location; // the full phone path
    QString kind;
    std::optional<QString> size; // none for a folder
    std::optional<QString> exact; // none for a folder
    QString modified;

    static FileDetails of(const AndroidFsEntry& entry, const FileDetailsText& texts);
    // A symbolic link first, then a folder, then the kind of the name's extension.
    static QString kindOf(const AndroidFsEntry& entry, const FileDetailsText& texts);
    // The text after the last ".", lower-cased; empty without a "." or when it is the first or the last character.
    static QString extensionOf(const QString& name);

    // Base 1024: "512 B", "2 KB" (a half goes up), "1.5 MB" (one decimal), "1.00 GB" (two; no larger unit), the
    // "." replaced by the language's decimal separator.
    static QString formatSize(qint64 bytes, const FileDetailsText& texts);
    // The digits of the value with a no-break space before each group of three from the right: "1 000", "-1 000".
    static QString formatExact(qint64 bytes);
    // DD/MM/YYYY HH:MM on a 24-hour clock, in the computer's local time; empty for an invalid time.
    static QString formatDate(const QDateTime& time);
    // "Empty" below 1, else "<count> items".
    static QString formatChildCount(qint64 count, const FileDetailsText& texts);

    bool operator==(const FileDetails&) const = default;
};

} // namespace tavelo::usb
