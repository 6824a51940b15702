/*
 * Reaches the desktop's file manager by two routes, a D-Bus call and external opener programs.
 * revealInFileManager() tries the bus first and falls back to the openers; openInFileManager()
 * goes straight to them. Both turn the path into an absolute, encoded file URL, so a relative path
 * is resolved against the current folder. The openers run one after another, and a failure moves
 * on to the next.
 */
#include "platform/file_manager.h"

#include "tavelo_platform_log.h"

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <atomic>

namespace tavelo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");
// An upper bound for the opener to be exec'd; a missing program fails at once.
constexpr std::chrono::milliseconds kOpenerStartTimeout{10'000};

// A private bus needs a connection name of its own per connection.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tavelo-file-manager-%1").arg(++counter);
}

} // namespace

DesktopFileManager::DesktopFileManager(DesktopFileManagerOptions options)
    : _options(std::move(options))
{
}

QCoro::Task<Result<bool>> DesktopFileManager::revealInFileManager(QString path)
{
    if (path.isEmpty())
        co_return Result<bool>::ok(false);
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (co_await _askFileManager(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)))
        co_return Result<bool>::ok(true);
    co_return co_await _runOpener(QUrl::fromLocalFile(info.absolutePath()).toString(QUrl::FullyEncoded));
}

QCoro::Task<Result<bool>> DesktopFileManager::openInFileManager(QString path)
{
    if (path.isEmpty())
        co_return Result<bool>::ok(false);
    co_return co_await _runOpener(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
}

QCoro::Task<bool> DesktopFileManager::_askFileManager(QString fileUrl)
{
    std::optional<QString> privateName;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (_options.busAddress) {
        // Qt keeps named connections in a process-wide table, and a name already in it would
        // return that connection instead of a new one.
        privateName = nextConnectionName();
        bus = QDBusConnection::connectToBus(*_options.busAddress, *privateName);
    }
    bool answered = false;
    if (bus.isConnected()) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(kService, kObjectPath, kService, QStringLiteral("ShowItems"));
        // ShowItems takes a list of URLs and a startup id, left empty here.
        call << QStringList{fileUrl} << QString();
        QDBusPendingCallWatcher watcher(bus.asyncCall(call, int(_options.callTimeout.count())));
        if (!watcher.isFinished())
            co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        answered = !watcher.isError();
        if (!answered)
            qCDebug(lcTaveloPlatform).noquote()
                << "[FileManager] no file manager on the bus:" << watcher.error().name();
    }
    // Takes the name out of Qt's table again; otherwise each call would leave a connection behind.
    if (privateName)
        QDBusConnection::disconnectFromBus(*privateName);
    co_return answered;
}

QCoro::Task<Result<bool>> DesktopFileManager::_runOpener(QString url)
{
    co_return co_await runOpeners(_options.openers, std::move(url), _options.openerTimeout);
}

QList<QStringList> defaultOpeners()
{
    return {{QStringLiteral("gio"), QStringLiteral("open")}, {QStringLiteral("xdg-open")}};
}

QCoro::Task<Result<bool>> runOpeners(QList<QStringList> openers, QString url, std::chrono::milliseconds timeout)
{
    bool anyStarted = false;
    // Stays as it is when the list is empty or holds only empty entries.
    QString startError = QStringLiteral("no opener");
    for (const QStringList& opener : openers) {
        if (opener.isEmpty())
            continue;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // A program that cannot be started is reported at once; waiting for the start is no wait worth awaiting.
        process.start(opener.first(), opener.mid(1) << url, QIODevice::ReadOnly);
        if (!process.waitForStarted(int(kOpenerStartTimeout.count()))) {
            startError = process.errorString();
            continue;
        }
        // From here on the result can no longer be fail(): if gio is missing and xdg-open exits
        // with 3, the answer is ok(false).
        anyStarted = true;
        // The limit applies to each opener anew, so two that hang under a limit of 60 s take about
        // 120 s together.
        if (!co_await qCoro(process).waitForFinished(timeout)) {
            process.kill();
            // Waits up to a second for the killed process to end, before QProcess is destroyed at
            // the end of this pass.
            process.waitForFinished(1000);
            qCDebug(lcTaveloPlatform).noquote() << "[FileManager]" << opener.first() << "outlasted its time";
            continue;
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            co_return Result<bool>::ok(true);
        qCDebug(lcTaveloPlatform).noquote()
            << "[FileManager]" << opener.first() << "failed, exit code" << process.exitCode();
    }
    if (!anyStarted)
        co_return Result<bool>::fail(startError.toStdString());
    co_return Result<bool>::ok(false);
}

} // namespace tavelo
