#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavelo::usb {

// One file or folder as the phone reports it. Screens receive it as a value (QVariant) and read its properties.
struct AndroidFsEntry {
    Q_GADGET
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(qint64 size MEMBER size)
    Q_PROPERTY(QDateTime modified MEMBER modified)
    Q_PROPERTY(bool isDirectory MEMBER isDirectory)
    Q_PROPERTY(bool isSymlink MEMBER isSymlink)

public:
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
