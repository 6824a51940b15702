#pragma once

// Opens folders and files, and shows files, in the desktop's file manager: the screens' way to the process's
// FileManager (platform/file_manager.h), which a test replaces to record the calls.
//
//   co_await openInFileManager(folder);     // the folder in the file manager, a file in its default application
//   co_await revealInFileManager(file);     // the file selected in its folder
//
// An empty path starts nothing. A failure (no opener could be started, or every one failed) is the answer and is
// told to the failure reporter that the application installed, which posts a notice naming the path.

#include "platform/file_manager.h"
#include "platform/result.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

namespace tavelo::shared {

// The process's file manager: a DesktopFileManager unless another one was installed.
std::shared_ptr<FileManager> fileManager();
// Replaces it (a test's recorder); an empty pointer brings back the desktop's.
void installFileManager(std::shared_ptr<FileManager> manager);

// Told of every open or show that failed, with the path or address; an empty function tells nobody.
void setOpenFailureReporter(std::function<void(const QString& target)> report);
void reportOpenFailure(const QString& target);

QCoro::Task<Status> openInFileManager(QString path);
QCoro::Task<Status> revealInFileManager(QString path);

} // namespace tavelo::shared
