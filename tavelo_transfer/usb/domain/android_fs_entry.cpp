/*
 * Turns the phone's stat output into entries and puts a listing in display order. parseStatOutput
 * hands each line to parseStatLine and keeps what parses, so one bad line costs only itself. Names
 * are derived from the path on every call, for the sort as well.
 */
#include "android_fs_entry.h"

#include "android_path.h"

#include <algorithm>
#include <limits>

namespace tavelo::usb {

QString AndroidFsEntry::name() const
{
    return AndroidPath::nameOf(path);
}

QString AndroidFsEntry::toString() const
{
    return QStringLiteral("AndroidFsEntry(%1, %2, dir=%3)")
        .arg(path)
        .arg(size)
        .arg(isDirectory ? QLatin1String("true") : QLatin1String("false"));
}

std::optional<AndroidFsEntry> AndroidFsEntry::parseStatLine(QStringView line)
{
    line = line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    // Fields are read from the right, because only the path may hold "|".
    // "/sdcard/a|b.txt|120|1700000000|regular file" gives five parts: the last three are size,
    // time and type, and the first two are joined again as "/sdcard/a|b.txt".
    const QList<QStringView> parts = line.split(QLatin1Char('|'));
    if (parts.size() < 4)
        return std::nullopt;
    const QStringView type = parts[parts.size() - 1].trimmed();
    bool timeOk = false;
    bool sizeOk = false;
    const qint64 seconds = parts[parts.size() - 2].trimmed().toLongLong(&timeOk);
    const qint64 size = parts[parts.size() - 3].trimmed().toLongLong(&sizeOk);
    QString path;
    for (qsizetype i = 0; i < parts.size() - 3; ++i) {
        if (i > 0)
            path += QLatin1Char('|');
        path += parts[i];
    }
    // Only the line's ends are blank space to drop: a name may itself end in spaces. A time whose milliseconds do
    // not fit does not parse either.
    constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / 1000;
    // The bound on seconds keeps the multiplication by 1000 below from overflowing.
    if (!timeOk || seconds > kMaxSeconds || seconds < -kMaxSeconds || !sizeOk || size < 0 || path.isEmpty()
        || !path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    AndroidFsEntry entry;
    entry.path = path;
    entry.size = size;
    entry.modified = QDateTime::fromMSecsSinceEpoch(seconds * 1000);
    // Any other type word leaves both flags false.
    entry.isDirectory = type == QLatin1String("directory");
    entry.isSymlink = type == QLatin1String("symbolic link");
    return entry;
}

QList<AndroidFsEntry> AndroidFsEntry::parseStatOutput(const QString& output)
{
    QList<AndroidFsEntry> entries;
    for (const QStringView line : QStringView(output).split(QLatin1Char('\n'))) {
        if (auto entry = parseStatLine(line))
            entries.append(std::move(*entry));
    }
    return entries;
}

void sortListing(QList<AndroidFsEntry>& entries)
{
    // Stable, so names equal in lower case, such as "A.txt" and "a.txt", keep their incoming
    // order.
    std::stable_sort(entries.begin(), entries.end(), [](const AndroidFsEntry& a, const AndroidFsEntry& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return a.name().toLower() < b.name().toLower();
    });
}

} // namespace tavelo::usb
