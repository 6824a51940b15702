/*
 * Works out what the transfers page shows for one transfer or history record: its place on disk,
 * its figures, its title and the names its icon comes from. The functions keep no state and take
 * what they need as arguments, so the result depends only on the input, except in recordLocation,
 * which also asks the file system. For live rows, the status and the optional progress event go
 * through activeRowValues first, and the struct it returns then derives the percentage and the
 * speed text.
 */
#include "transfer_dashboard.h"

#include "shared/platform/system_file_icons.h"
#include "shell/format_utils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tavelo::transfer {

std::optional<RecordLocation> recordLocation(const lan::TransferRecord& record, const QString& downloadDir)
{
    QString path;
    if (record.savedPath && !record.savedPath->isEmpty())
        path = *record.savedPath;
    else if (record.direction == lan::TransferDirection::receive && !downloadDir.isEmpty())
        path = record.files.size() == 1 ? QDir(downloadDir).filePath(record.files.first().relativePath) : downloadDir;
    if (path.isEmpty())
        return std::nullopt;
    // The answer is a snapshot: a file removed later still counts as existing until the location
    // is worked out again.
    const QFileInfo info(path); // exists() and isFile() follow links
    return RecordLocation{.path = path, .exists = info.exists(), .isFile = info.isFile()};
}

int ActiveRowValues::percent() const
{
    // Clamping comes before the scaling, so 1.7 gives 100 and -0.2 gives 0. Rounding down keeps
    // 100 for a fraction that has really reached 1.
    return int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

QString ActiveRowValues::speedText() const
{
    // Without a speed the time left is dropped too, even when eta is set.
    if (speed <= 0)
        return QString();
    QString text = format::formatSpeed(speed);
    if (eta.count() > 0)
        text += QStringLiteral(" · ") + format::formatDuration(eta) + QStringLiteral(" remaining");
    return text;
}

ActiveRowValues activeRowValues(const lan::TransferStatus* status, const lan::TransferProgress* event)
{
    ActiveRowValues v;
    // The event replaces the status as a whole and the two are not mixed: an event with speed 0
    // hides the speed that the status still holds.
    if (event) {
        v.fraction = event->progress;
        v.speed = event->speed;
        v.eta = event->eta;
        v.state = event->state;
        v.preparing = event->preparing;
    } else if (status) {
        v.fraction = status->progress;
        v.speed = status->speed;
        v.eta = status->eta;
        v.state = status->state;
        v.preparing = status->preparing;
    }
    return v;
}

QString activeDisplayName(const lan::TransferStatus* status, const lan::TransferProgress* event)
{
    if (event && !event->currentFile.isEmpty())
        return event->currentFile;
    if (!status)
        return QStringLiteral("Transfer");
    if (status->files.size() == 1)
        return status->files.first().fileName();
    return QStringLiteral("%1 files (%2)").arg(status->files.size()).arg(format::formatFileSize(status->totalSize));
}

QString recordDisplayName(const lan::TransferRecord& record)
{
    if (record.files.size() == 1)
        return record.files.first().fileName();
    return QStringLiteral("%1 files").arg(record.files.size());
}

QStringList iconNames(const QList<lan::FileEntry>& files)
{
    QStringList names;
    for (const lan::FileEntry& f : files)
        names << f.fileName();
    return names;
}

std::optional<QString> transferIcon(const QStringList& fileNames)
{
    // No names and several names both give none, so a caller that must tell them apart also checks
    // whether its list is empty.
    if (fileNames.size() != 1)
        return std::nullopt;
    return shared::SystemFileIcons::extensionOf(fileNames.first());
}

} // namespace tavelo::transfer
