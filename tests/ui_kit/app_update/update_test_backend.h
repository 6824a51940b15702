/*
 * Stands in for the update backend with answers under the test's control and a record of the calls
 * it received. A check or download adds an entry to its list and suspends; the test reaches that
 * entry through lastCheck() or lastDownload() and settles it, which runs the waiting code before
 * the settling call returns. The remaining calls read public fields, so a test sets those before
 * it triggers the call. No thread or timer takes part, which keeps the order of steps fixed.
 */
#pragma once

// An update backend whose answers the test gives: each call of latest() and download() waits for a result that the
// test completes or fails (resolving resumes the caller at once, inside the test's call); the other calls answer
// at once from fields unless the test makes them wait too.

#include "app_update/services/app_update_service.h"
#include "app_update/services/update_backend.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavelo::test {

// A result that is settled by hand and awaited by one coroutine. It may be settled before or after
// the wait begins. There is room for a single waiter: a second wait before settling would replace
// the first handle, and the first coroutine would not be resumed.
template <typename T> class Pending {
public:
    struct Awaiter {
        // A plain reference, so the Pending must outlive the wait. The coroutines below ensure
        // this with a shared pointer in their own frame.
        Pending& pending;
        bool await_ready() const noexcept { return pending._value || pending._error; }
        void await_suspend(std::coroutine_handle<> waiter) { pending._waiter = waiter; }
        // Returns a copy and leaves the result in place, so a later wait on the same object gets
        // it again. An error takes precedence over a value.
        T await_resume()
        {
            if (pending._error)
                std::rethrow_exception(pending._error);
            return *pending._value;
        }
    };

    Awaiter wait() { return Awaiter{*this}; }
    void resolve(T value)
    {
        // The result is stored before the waiter is resumed, because await_resume() reads it at
        // once. emplace() also fills the outer optional when T is itself an optional holding
        // nothing, so "no update" counts as settled.
        _value.emplace(std::move(value));
        _resume();
    }
    template <typename E> void fail(E error)
    {
        _error = std::make_exception_ptr(std::move(error));
        _resume();
    }
    bool settled() const { return _value || _error; }

private:
    void _resume()
    {
        // The handle is cleared before resuming, so the resumed code may wait again and a later
        // settling does not resume a stale handle. Without a waiter the result simply stays for
        // the next wait.
        if (std::coroutine_handle<> waiter = std::exchange(_waiter, {}))
            waiter.resume();
    }

    std::optional<T> _value;
    std::exception_ptr _error;
    std::coroutine_handle<> _waiter;
};

class TestUpdateBackend final : public kit::UpdateBackend {
public:
    struct Download {
        kit::DownloadInfo info;
        QString folder;
        std::function<void(double)> onProgress;
        // The default initialiser gives each recorded call its own result, so overlapping
        // downloads can be settled separately.
        std::shared_ptr<Pending<QString>> result = std::make_shared<Pending<QString>>();
    };

    QCoro::Task<std::optional<kit::AppVersion>> latest(bool includePreRelease) override
    {
        lastIncludePreRelease = includePreRelease;
        auto pending = std::make_shared<Pending<std::optional<kit::AppVersion>>>();
        // Recorded before the coroutine suspends. A QCoro task starts running when it is called,
        // so the test finds the entry as soon as the caller has made its request.
        checks.push_back(pending);
        co_return co_await pending->wait();
    }
    QCoro::Task<QString> download(
        kit::DownloadInfo info, QString folder, std::function<void(double)> onProgress) override
    {
        auto call = std::make_shared<Download>(Download{std::move(info), std::move(folder), std::move(onProgress)});
        downloads.push_back(call);
        co_return co_await call->result->wait();
    }
    // Counts the request and leaves the download waiting; the test decides how and when that
    // download ends.
    void cancelDownload() override { ++cancels; }
    QCoro::Task<bool> folderIsWritable(QString folder) override
    {
        // Recorded before any wait, so the test can see which folder is being probed while the
        // answer is still open.
        probed.push_back(folder);
        if (writableAnswer)
            co_return co_await writableAnswer->wait();
        co_return writable;
    }
    QCoro::Task<bool> folderExists(QString folder) override { co_return existing.contains(folder); }
    QCoro::Task<QString> defaultFolder() override
    {
        // Thrown inside the coroutine, so the error appears where the task is awaited and not at
        // the call itself.
        if (!defaultFolderFailure.isEmpty())
            throw std::runtime_error(defaultFolderFailure.toStdString());
        co_return defaultFolderPath;
    }
    QCoro::Task<std::pair<QString, int>> currentVersion() override
    {
        ++versionReads;
        co_return std::pair(version, buildNumber);
    }
    kit::InstallContext installContext() override { return context; }

    // The latest call of each kind.
    Pending<std::optional<kit::AppVersion>>& lastCheck() { return *checks.back(); }
    // Like lastCheck(), this needs at least one earlier call: back() on an empty vector is
    // undefined behaviour.
    Download& lastDownload() { return *downloads.back(); }

    QString version = QStringLiteral("1.0.0");
    int buildNumber = 10;
    bool writable = true;
    std::shared_ptr<Pending<bool>> writableAnswer; // set: the probe waits for it
    QStringList existing;
    QString defaultFolderPath = QStringLiteral("/home/me/Downloads");
    QString defaultFolderFailure; // not empty: defaultFolder() raises this text
    kit::InstallContext context;
    std::optional<bool> lastIncludePreRelease;
    int cancels = 0;
    int versionReads = 0;
    QStringList probed;
    std::vector<std::shared_ptr<Pending<std::optional<kit::AppVersion>>>> checks;
    std::vector<std::shared_ptr<Download>> downloads;
};

// A Linux copy of the application that is not installed from a package.
inline kit::InstallContext linuxTestContext(QMap<QString, QString> environment = {})
{
    kit::InstallContext context;
    context.operatingSystem = QStringLiteral("linux");
    context.architecture = QStringLiteral("x64");
    context.executablePath = QStringLiteral("/opt/tavelo/bin/tavelo-transfer");
    context.environment = std::move(environment);
    // With no file visible, no package marker or package tool is found, so only the environment
    // passed in can change the install kind.
    context.fileExists = [](const QString&) { return false; };
    return context;
}

} // namespace tavelo::test
