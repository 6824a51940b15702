#pragma once

// Shows a saved installer in the desktop's file manager (never runs it).
//
//   FileRevealer revealer(logger);
//   const bool shown = co_await revealer.showInFolder(path);
//
// False, with a log line tagged "Update", when no file is at the path or no file manager could be reached.

#include "app_update/services/update_logger.h"
#include "platform/file_manager.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tavelo::kit {

class FileRevealer {
public:
    explicit FileRevealer(UpdateLogger logger, std::shared_ptr<FileManager> fileManager = nullptr);

    // True when the file manager was asked to show the file and took the request.
    QCoro::Task<bool> showInFolder(QString path);

private:
    UpdateLogger _logger;
    std::shared_ptr<FileManager> _fileManager;
};

} // namespace tavelo::kit
