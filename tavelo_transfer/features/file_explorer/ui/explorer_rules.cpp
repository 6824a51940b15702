/*
 * Works out what the explorer page shows from plain values: pane widths, row order, menu entries,
 * pane contents and the texts of an operation row. The functions keep nothing between calls;
 * FileExplorerModel hands them the current state and passes their results on to the page. Menu
 * entries, icons and tones are returned as fixed keys, so renaming one means renaming it wherever
 * it is read.
 */
#include "features/file_explorer/ui/explorer_rules.h"

#include "shell/format_utils.h"

#include <algorithm>
#include <cmath>

namespace tavelo::explorer::rules {

double clampShare(double share)
{
    // Comparisons with NaN are false, so the clamp would let it through and localPaneWidth would
    // end up with a width of 0.
    if (std::isnan(share))
        return kStartShare;
    return std::clamp(share, kMinShare, kMaxShare);
}

double dragShare(double share, double dx, double availableWidth)
{
    // Written as a negation so that a NaN width is caught along with zero and negative ones,
    // before the division. With a width of 1000, a share of 0.5 dragged by 100 gives 0.6; dragged
    // by 400 it stops at 0.8.
    if (!(availableWidth > 0))
        return clampShare(share);
    return clampShare(share + dx / availableWidth);
}

double localPaneWidth(double availableWidth, double share)
{
    // A width of 801 at a share of 0.5 gives 400. Below 1 px the difference turns negative, and
    // the pane gets 0 instead.
    return std::max(0.0, (availableWidth - kDividerWidth) * clampShare(share));
}

QString remotePathOf(const std::optional<QString>& folder, const QString& name)
{
    // Joining "/" with a name in the usual way would give "//name", so the top level has its own
    // case.
    if (!folder || *folder == u"/" || folder->isEmpty())
        return u'/' + name;
    return *folder + u'/' + name;
}

QList<lan::RemoteDirEntry> sortedRemoteEntries(QList<lan::RemoteDirEntry> entries)
{
    // The stable sort keeps names that differ only in case, such as "A.txt" and "a.txt", in the
    // order they came. The list is taken by value, so the caller's order is untouched.
    std::stable_sort(entries.begin(), entries.end(), [](const lan::RemoteDirEntry& a, const lan::RemoteDirEntry& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        return a.name.toLower() < b.name.toLower();
    });
    return entries;
}

QList<lan::DeviceInfo> browsableDevices(const QList<lan::DeviceInfo>& ringDevices)
{
    QList<lan::DeviceInfo> out;
    for (const lan::DeviceInfo& d : ringDevices)
        if (d.status != lan::DeviceStatus::offline)
            out.append(d);
    return out;
}

QStringList localMenuEntries(bool isDirectory, bool deviceSelected)
{
    QStringList out;
    if (isDirectory)
        out << QStringLiteral("open");
    if (deviceSelected && !isDirectory)
        out << QStringLiteral("send");
    out << QStringLiteral("copy_path") << QStringLiteral("divider") << QStringLiteral("rename")
        << QStringLiteral("delete");
    return out;
}

QStringList remoteMenuEntries(bool isDirectory)
{
    return {isDirectory ? QStringLiteral("open") : QStringLiteral("download"), QStringLiteral("copy_path")};
}

RemoteContent remoteContent(bool devicesListed, bool deviceSelected, bool loading, qsizetype entryCount,
    const std::optional<QString>& remotePath)
{
    // The order of the checks decides: loading comes before the count, or a folder still being
    // fetched would show as empty. With no entries, "/rw" gives emptyFolder, while "/" or no path
    // gives notSharing.
    if (!devicesListed)
        return RemoteContent::noDevices;
    if (!deviceSelected)
        return RemoteContent::noSelection;
    if (loading)
        return RemoteContent::loading;
    if (entryCount == 0)
        return remotePath && *remotePath != u"/" ? RemoteContent::emptyFolder : RemoteContent::notSharing;
    return RemoteContent::rows;
}

QString itemsText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" items");
}

QString selectedText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" selected");
}

bool isActive(const FileOperation& op)
{
    return op.status == FileOpStatus::pending || op.status == FileOpStatus::inProgress;
}

QString activeOperationsText(qsizetype active)
{
    if (active < 1)
        return {};
    return QString::number(active) + QStringLiteral(" active operation") + (active != 1 ? QStringLiteral("s") : "");
}

OperationTexts operationTexts(const FileOperation& op)
{
    OperationTexts t;
    t.icon = op.type == FileOpType::download ? QStringLiteral("download") : QStringLiteral("send");
    t.active = isActive(op);
    if (op.status == FileOpStatus::completed)
        t.tone = QStringLiteral("success");
    else if (op.status == FileOpStatus::failed)
        t.tone = QStringLiteral("danger");
    const QString speed = op.speed >= 1 ? format::formatSpeed(op.speed) : QString();
    if (t.active) {
        // A progress of 0.004 already makes the bar determinate while the text rounds to "0%";
        // 0.996 shows "100%" although the operation is still active.
        t.determinate = op.progress > 0;
        if (op.progress > 0)
            t.percent = QString::number(std::lround(op.progress * 100)) + u'%';
        if (op.totalBytes > 0) {
            t.bytesLine = format::formatFileSize(op.bytesTransferred) + QStringLiteral(" / ")
                + format::formatFileSize(op.totalBytes);
            if (!speed.isEmpty())
                t.bytesLine += QStringLiteral(" · ") + speed;
        }
        t.speedText = speed;
        t.canCancel = true;
        return t;
    }
    // Pending and in-progress operations returned above, so only ended ones reach the switch.
    switch (op.status) {
    case FileOpStatus::completed:
        t.statusLine = QStringLiteral("Completed");
        if (op.totalBytes > 0) {
            t.statusLine += QStringLiteral(" · ") + format::formatFileSize(op.totalBytes);
            if (!speed.isEmpty())
                t.statusLine += QStringLiteral(" · ") + speed;
        }
        if (op.type == FileOpType::download)
            t.savedTo = QStringLiteral("Saved to ") + op.destination;
        t.canDismiss = true;
        break;
    case FileOpStatus::cancelled:
        t.statusLine = QStringLiteral("Cancelled");
        t.canDismiss = true;
        break;
    case FileOpStatus::failed:
        t.statusLine = op.errorMessage && !op.errorMessage->isEmpty() ? *op.errorMessage : QStringLiteral("Failed");
        t.canRetry = true;
        t.canDismiss = true;
        break;
    default:
        break;
    }
    return t;
}

QString hiddenFilesTooltip(bool shown)
{
    return shown ? QStringLiteral("Hide hidden files") : QStringLiteral("Show hidden files");
}

} // namespace tavelo::explorer::rules
