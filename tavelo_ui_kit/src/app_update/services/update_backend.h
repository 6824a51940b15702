#pragma once

// What the update controller needs of the update service; AppUpdateServiceBackend forwards to the real one, and
// the controller's tests put a fake in its place.

#include "app_update/domain/app_version.h"
#include "app_update/domain/install_context.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tavelo::kit {

class UpdateBackend {
public:
    virtual ~UpdateBackend() = default;

    virtual QCoro::Task<std::optional<AppVersion>> latest(bool includePreRelease) = 0;
    // Gives the saved installer's path; onProgress gets the fraction done.
    virtual QCoro::Task<QString> download(DownloadInfo info, QString folder, std::function<void(double)> onProgress)
        = 0;
    virtual void cancelDownload() = 0;
    virtual QCoro::Task<bool> folderIsWritable(QString folder) = 0;
    virtual QCoro::Task<bool> folderExists(QString folder) = 0;
    virtual QCoro::Task<QString> defaultFolder() = 0;
    // Version text and build number.
    virtual QCoro::Task<std::pair<QString, int>> currentVersion() = 0;
    virtual InstallContext installContext() = 0;
};

} // namespace tavelo::kit
