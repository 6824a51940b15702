#pragma once

#include "features/file_explorer/file_explorer_state.h"
#include "services/records/models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavelo::explorer::rules {

// The rules of the explorer page, as pure functions; the page's QML only reads them.

// The share of the width the local pane gets: it starts at kStartShare and stays within [kMinShare, kMaxShare].
inline constexpr double kStartShare = 0.5;
inline constexpr double kMinShare = 0.2;
inline constexpr double kMaxShare = 0.8;
// The divider's line and the handle over it.
inline constexpr double kDividerWidth = 1;
inline constexpr double kHandleWidth = 7;
// The operations list at most this high; beyond it the list scrolls.
inline constexpr double kOperationsMaxHeight = 160;

double clampShare(double share);
// The share after dragging the divider `dx` pixels sideways over an available width.
double dragShare(double share, double dx, double availableWidth);
// The local pane's width for an available width (the divider takes 1 px).
double localPaneWidth(double availableWidth, double share);

// A remote entry's path: the folder shown joined with its name ("/" + name at the top level or with no listing).
QString remotePathOf(const std::optional<QString>& folder, const QString& name);
// The remote rows: folders first, then names compared lower-cased, always ascending.
QList<lan::RemoteDirEntry> sortedRemoteEntries(QList<lan::RemoteDirEntry> entries);

// The devices a user can browse: the ring's list without offline ones, in the ring's order.
QList<lan::DeviceInfo> browsableDevices(const QList<lan::DeviceInfo>& ringDevices);

// The entries of the local and remote file menus, as their values ("open", "send", "copy_path", "divider",
// "rename", "delete"; "open", "download", "copy_path").
QStringList localMenuEntries(bool isDirectory, bool deviceSelected);
QStringList remoteMenuEntries(bool isDirectory);

// Which of the remote pane's contents shows, first match.
enum class RemoteContent { noDevices, noSelection, loading, emptyFolder, notSharing, rows };
RemoteContent remoteContent(bool devicesListed, bool deviceSelected, bool loading, qsizetype entryCount,
    const std::optional<QString>& remotePath);

// "<n> items" (no singular form) and "<k> selected".
QString itemsText(qsizetype count);
QString selectedText(qsizetype count);
// The operations bar's status: "" when none is active, else "<n> active operation" with "s" when n != 1.
QString activeOperationsText(qsizetype active);
bool isActive(const FileOperation& op);

// The texts of one operation row.
struct OperationTexts {
    bool active = false; // pending or in progress: the progress bar and Cancel
    bool determinate = false; // the bar follows `progress`
    QString percent; // "42%" while active with progress above 0
    QString bytesLine; // while active: "1.0 MB / 4.0 MB" (" · " speed) when the total is known
    QString statusLine; // when ended: "Completed" (size, speed), "Cancelled", the error or "Failed"
    QString savedTo; // a completed download: "Saved to " + destination (shown in monospace)
    QString speedText; // at the right while active with a speed
    QString icon; // "download" or "send"
    QString tone; // "success", "danger" or "" (secondary)
    bool canCancel = false;
    bool canRetry = false;
    bool canDismiss = false;
};
OperationTexts operationTexts(const FileOperation& op);

// The hidden-files toggle's tooltip and eye icon.
QString hiddenFilesTooltip(bool shown);

} // namespace tavelo::explorer::rules
