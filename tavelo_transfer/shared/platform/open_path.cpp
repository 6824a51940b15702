#include "open_path.h"

namespace tavelo::shared {

namespace {

std::shared_ptr<FileManager>& current()
{
    static std::shared_ptr<FileManager> manager = std::make_shared<DesktopFileManager>();
    return manager;
}

Status statusOf(const Result<bool>& result)
{
    return result.isOk() ? okStatus() : Status::fail(result.error());
}

} // namespace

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
    const std::shared_ptr<FileManager> manager = current();
    co_return statusOf(co_await manager->openInFileManager(path));
}

QCoro::Task<Status> revealInFileManager(QString path)
{
    if (path.isEmpty())
        co_return okStatus();
    const std::shared_ptr<FileManager> manager = current();
    co_return statusOf(co_await manager->revealInFileManager(path));
}

} // namespace tavelo::shared
