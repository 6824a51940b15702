#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavelo::usb {

// One file or folder as the phone reports it.
struct AndroidFsEntry {
    QString path; // absolute phone path
    qint64 size = 0;
    QDateTime modified; // local time, whole seconds
    bool isDirectory = false;
    bool isSymlink = false;

    QString name() const;
    // "AndroidFsEntry(<path>, <size>, dir=<true|false>)".
    QString toString() const;

    // One line of `stat -c "%n|%s|%Y|%F"`: the path (which may itself hold "|"), the size, the modification time
    // in seconds since the epoch and the file type word. None for a line that does not parse.
    static std::optional<AndroidFsEntry> parseStatLine(QStringView line);
    // Every line of the output that parses.
    static QList<AndroidFsEntry> parseStatOutput(const QString& output);

    bool operator==(const AndroidFsEntry&) const = default;
};

// Folders first, then by name compared in lower case.
void sortListing(QList<AndroidFsEntry>& entries);

} // namespace tavelo::usb
