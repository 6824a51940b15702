#pragma once

// Opens and shows files in the desktop's file manager.
//
//   DesktopFileManager files;
//   const Result<bool> shown = co_await files.revealInFileManager(QStringLiteral("/home/me/Downloads/x.deb"));
//   co_await files.openInFileManager(QStringLiteral("/home/me/Downloads"));
//
// openInFileManager starts the desktop's openers ("gio open", then "xdg-open" when that one fails) with the path as
// a file URL: a folder opens in the file manager, a file in its default application. revealInFileManager asks the
// file manager on the session bus (org.freedesktop.FileManager1, method ShowItems) to open the file's folder with
// the file selected; when no file manager answers there (no session bus, no such service, an error reply), it opens
// the file's folder with the openers instead. An opener is started directly (no shell) with its own arguments and,
// last, the URL, so a name that begins with "-" is never read as an option. A call completes when the file manager
// has answered or the opener processes have ended. Nothing else is ever started: no program named by the path.
// The openers inherit the environment: a session without a bus has DBUS_SESSION_BUS_ADDRESS set so that they
// start none of their own (platform/session_bus_guard.h).

#include "platform/result.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tavelo {

class FileManager {
public:
    virtual ~FileManager() = default;

    // Shows the item selected in a file manager window. ok(true) when a file manager took the request; ok(false)
    // when nothing was shown (an empty path, or the opener ended with a non-zero exit); fail(error) when the opener
    // could not be started (the system's process-start error).
    virtual QCoro::Task<Result<bool>> revealInFileManager(QString path) = 0;

    // Opens the folder in the file manager, or the file in its default application. ok(true) when the opener
    // ended with exit code 0, ok(false) for an empty path (nothing starts) or another ending; fail(error) when the
    // opener could not be started.
    virtual QCoro::Task<Result<bool>> openInFileManager(QString path) = 0;
};

// How long the file manager on the bus may take to answer (it may be started on demand for the call).
inline constexpr std::chrono::milliseconds kFileManagerCallTimeout{15'000};
// How long the fallback opener may run before it counts as failed and is stopped.
inline constexpr std::chrono::milliseconds kOpenerTimeout{60'000};

// "gio open", then "xdg-open".
QList<QStringList> defaultOpeners();

// Runs `openers` in turn with `url` as the last argument until one ends with exit code 0: ok(true) then; ok(false)
// when every opener that started failed (or outlasted `timeout` and was stopped); fail(error) when none could be
// started (the last process-start error).
QCoro::Task<Result<bool>> runOpeners(QList<QStringList> openers, QString url, std::chrono::milliseconds timeout);

struct DesktopFileManagerOptions {
    // Address of the message bus to ask; none means the session bus.
    std::optional<QString> busAddress;
    // The openers (open a URL in its default application), tried in turn until one succeeds, also when no file
    // manager answers on the bus: a program (found on PATH unless it is a path) and its leading arguments.
    QList<QStringList> openers = defaultOpeners();
    std::chrono::milliseconds callTimeout = kFileManagerCallTimeout;
    std::chrono::milliseconds openerTimeout = kOpenerTimeout;
};

class DesktopFileManager final : public FileManager {
public:
    explicit DesktopFileManager(DesktopFileManagerOptions options = {});

    QCoro::Task<Result<bool>> revealInFileManager(QString path) override;
    QCoro::Task<Result<bool>> openInFileManager(QString path) override;

private:
    QCoro::Task<bool> _askFileManager(QString fileUrl);
    QCoro::Task<Result<bool>> _runOpener(QString url);

    DesktopFileManagerOptions _options;
};

} // namespace tavelo
