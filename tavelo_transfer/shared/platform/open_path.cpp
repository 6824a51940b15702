/*
 * Passes open and reveal requests to one replaceable file manager and turns its answer into a
 * Status. Both take the same way: an empty path succeeds at once, otherwise the manager is
 * awaited, and a failure goes to the installed reporter before the caller gets it.
 */
#include "open_path.h"

namespace tavelo::shared {

namespace {

// Made on first use and returned by reference, so that installFileManager can assign a new manager
// in place.
std::shared_ptr<FileManager>& current()
{
    static std::shared_ptr<FileManager> manager = std::make_shared<DesktopFileManager>();
    return manager;
}

// ok(false) is a failure too: every opener ran and none could open it.
Status statusOf(const Result<bool>& result)
{
    if (!result.isOk())
        return Status::fail(result.error());
    return result.value() ? okStatus() : Status::fail("nothing on this desktop could open it");
}

std::function<void(const QString&)>& openFailureReporter()
{
    static std::function<void(const QString&)> report;
    return report;
}

Status reportedIfFailed(Status status, const QString& path)
{
    if (!status)
        reportOpenFailure(path);
    return status;
}

} // namespace

void setOpenFailureReporter(std::function<void(const QString& target)> report)
{
    openFailureReporter() = std::move(report);
}

void reportOpenFailure(const QString& target)
{
    if (openFailureReporter())
        openFailureReporter()(target);
}

std::shared_ptr<FileManager> fileManager()
{
    return current();
}

void installFileManager(std::shared_ptr<FileManager> manager)
{
    current() = manager ? std::move(manager) : std::make_shared<DesktopFileManager>();
}

QCoro::Task<Status> openInFileManager(QString path)
{
    if (path.isEmpty())
        co_return okStatus();
    // The coroutine keeps its own reference, so a manager that is replaced during the await lives
    // until this call has finished with it.
    const std::shared_ptr<FileManager> manager = current();
    co_return reportedIfFailed(statusOf(co_await manager->openInFileManager(path)), path);
}

QCoro::Task<Status> revealInFileManager(QString path)
{
    if (path.isEmpty())
        co_return okStatus();
    const std::shared_ptr<FileManager> manager = current();
    co_return reportedIfFailed(statusOf(co_await manager->revealInFileManager(path)), path);
}

} // namespace tavelo::shared
