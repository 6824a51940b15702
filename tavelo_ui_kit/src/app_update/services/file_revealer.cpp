/*
 * Checks that the path exists, hands it to the file manager and reduces the outcome to a plain
 * bool, logging a missing path or a failed call on the way.
 */
#include "app_update/services/file_revealer.h"

#include <QFileInfo>

namespace tavelo::kit {

namespace {
const QString kRevealerTag = QStringLiteral("Update");
}

FileRevealer::FileRevealer(UpdateLogger logger, std::shared_ptr<FileManager> fileManager)
    : _logger(std::move(logger))
    , _fileManager(fileManager ? std::move(fileManager) : std::make_shared<DesktopFileManager>())
{
}

QCoro::Task<bool> FileRevealer::showInFolder(QString path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        _logger(QStringLiteral("error"), QStringLiteral("File not found: ") + path, kRevealerTag);
        co_return false;
    }
    // Held by the call, so a revealer dropped meanwhile does not take them away.
    const UpdateLogger logger = _logger;
    // After the await only these locals and the by-value path are used, never a member.
    const std::shared_ptr<FileManager> fileManager = _fileManager;
    const Result<bool> shown = co_await fileManager->revealInFileManager(path);
    if (!shown) {
        logger(QStringLiteral("error"),
            QStringLiteral("Could not show %1: %2").arg(path, QString::fromStdString(shown.error())), kRevealerTag);
        co_return false;
    }
    // A false carried by a successful result is passed on without a log line.
    co_return shown.value();
}

} // namespace tavelo::kit
