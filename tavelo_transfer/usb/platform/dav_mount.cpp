/*
 * Drives gio and xdg-open through a ProcessRunner and judges the outcome from their exit codes and
 * text. mount hands over the credentials and leaves _findMountPoint to learn the address that
 * callers later pass to reveal and to the unmount calls. That address is a folder path or a URI,
 * and isLocalPath tells them apart where the handling differs. Apart from gio mount itself,
 * programs run through _run, whose English locale matters because reportsNotMounted matches on
 * gio's wording.
 */
#include "dav_mount.h"

#include "tavelo_usb_platform_log.h"

#include <QRegularExpression>

// The coroutines below pass only named values and "<<"-built lists to the calls they await, never braced temporaries:
// g++ 12 mishandles those inside coroutines (a miscompiled backing array, or a temporary destroyed twice).

namespace tavelo::usb {

namespace {

const QString kGio = QStringLiteral("gio");
// gio's messages in English, so that "local path:" and "not mounted" read the same on every desktop.
const QStringList kPlainLocale = QStringList() << QStringLiteral("LC_ALL=C.UTF-8");

bool isLocalPath(const QString& point)
{
    return point.startsWith(QLatin1Char('/'));
}

// Whether gio said that nothing is mounted there: a dav:// location "is not mounted"; for a folder of GVfs's FUSE
// view, gio finds no "containing mount" (the folder may linger a moment) or the folder is gone.
bool reportsNotMounted(const ProcessOutcome& out, const QString& point)
{
    // A run that did not start or was cut off says nothing reliable about the mount.
    if (!out.exited())
        return false;
    const QString& err = out.stderr_;
    if (err.contains(QLatin1String("is not mounted")))
        return true;
    // These two messages count for folder paths only; for a URI, just "is not mounted" is accepted
    // as proof that the drive is gone.
    return isLocalPath(point)
        && ((err.contains(QLatin1String("Containing mount")) && err.contains(QLatin1String("not found")))
            || err.contains(QLatin1String("No such file or directory")));
}

} // namespace

GioDavMount::GioDavMount(std::shared_ptr<ProcessRunner> runner)
    : _runner(std::move(runner))
{
}

QString GioDavMount::davUriOf(const QString& url)
{
    if (url.startsWith(QLatin1String("http://")))
        return QStringLiteral("dav://") + url.mid(7);
    if (url.startsWith(QLatin1String("https://")))
        return QStringLiteral("davs://") + url.mid(8);
    return url;
}

std::optional<QString> GioDavMount::gioErrorOf(const QString& stderrText)
{
    // "gio: <location>: <message>", where the location is a URI or an absolute path.
    static const QRegularExpression located(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9+.-]*://\\S*|/\\S*): (.*)$"));
    const QStringList lines = stderrText.split(QLatin1Char('\n'));
    // Read from the end, so that the last gio line wins and other output printed around it is
    // skipped.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->startsWith(QLatin1String("gio: ")))
            continue;
        QString message = it->mid(5).trimmed();
        if (const auto match = located.match(message); match.hasMatch())
            message = match.captured(1).trimmed();
        // An empty last message ends the search; an earlier gio line is not used in its place, as
        // it may concern something else.
        if (message.isEmpty())
            return std::nullopt;
        return message;
    }
    return std::nullopt;
}

QString GioDavMount::localPathOf(const QString& infoText)
{
    for (const QString& line : infoText.split(QLatin1Char('\n'))) {
        // 12 is the length of the prefix, including its trailing space.
        if (line.startsWith(QLatin1String("local path: ")))
            return line.mid(12).trimmed();
    }
    return QString();
}

QCoro::Task<ProcessOutcome> GioDavMount::_run(QStringList arguments, QString program)
{
    ProcessRequest request;
    request.program = std::move(program);
    request.arguments = std::move(arguments);
    request.limit = kRunLimit;
    request.environment = kPlainLocale;
    const ProcessOutcome out = co_await _runner->run(std::move(request));
    co_return out;
}

QCoro::Task<MountResult> GioDavMount::mount(QString url, DavCredentials credentials)
{
    const QString uri = davUriOf(url);
    // Built here and not through _run, because this call needs standard input and the longer
    // limit. It sets no locale, as the error text is only passed on and never compared with fixed
    // wording.
    ProcessRequest request;
    request.program = kGio;
    request.arguments = QStringList() << QStringLiteral("mount") << uri;
    request.input = (credentials.user + QLatin1Char('\n') + credentials.password + QLatin1Char('\n')).toUtf8();
    request.limit = kMountLimit;
    const ProcessOutcome mounted = co_await _runner->run(std::move(request));
    switch (mounted.ending) {
    case ProcessOutcome::Ending::notFound:
        qCWarning(lcTaveloUsbPlatform) << "[mount] gio is not installed";
        co_return MountResult::failed(MountFailure{MountFailureKind::gioMissing, std::nullopt});
    case ProcessOutcome::Ending::failedToStart:
    case ProcessOutcome::Ending::timedOut:
        qCWarning(lcTaveloUsbPlatform).noquote() << "[mount] gio mount:" << mounted.stderr_;
        co_return MountResult::failed(MountFailure{MountFailureKind::unexpected, mounted.stderr_});
    case ProcessOutcome::Ending::exited:
        break;
    }
    if (mounted.exitCode != 0) {
        const std::optional<QString> error = gioErrorOf(mounted.stderr_);
        qCWarning(lcTaveloUsbPlatform).noquote()
            << "[mount] gio mount ended with" << mounted.exitCode << error.value_or(QString());
        co_return MountResult::failed(MountFailure{MountFailureKind::gioFailed, error});
    }
    // Exit code 0 alone is not taken as success: the caller needs an address to open and unmount,
    // so gio info has to confirm the mount first.
    std::optional<QString> point = co_await _findMountPoint(uri);
    if (point)
        co_return MountResult::mounted(std::move(*point));
    qCWarning(lcTaveloUsbPlatform) << "[mount] gio mounted nothing that gio info could find";
    // gio mount may have printed an error line although it ended with 0; if so, that line becomes
    // the detail.
    co_return MountResult::failed(MountFailure{MountFailureKind::finderRefused, gioErrorOf(mounted.stderr_)});
}

QCoro::Task<std::optional<QString>> GioDavMount::_findMountPoint(QString uri)
{
    for (int attempt = 0; attempt < kInfoAttempts; ++attempt) {
        // The pause comes before each retry and not before the first attempt, so 12 attempts wait
        // 11 times, 4.4 seconds in all, plus the time gio info takes.
        if (attempt > 0)
            co_await _runner->pause(kInfoPause);
        const QStringList arguments = QStringList() << QStringLiteral("info") << uri;
        const ProcessOutcome info = co_await _run(arguments);
        if (!info.succeeded())
            continue;
        const QString local = localPathOf(info.stdout_);
        if (!local.isEmpty() && co_await _runner->isFolder(local))
            co_return local;
        // A successful gio info ends the search even when the local folder is not there: the URI
        // is returned at once, with no further attempts to wait for the folder.
        co_return uri;
    }
    co_return std::nullopt;
}

// The default builds on unmount and has no reason to give. A subclass whose unmount calls
// unmountWithReason, as GioDavMount's does, must override this one too, or the two would call each
// other without end.
QCoro::Task<UnmountOutcome> DavMount::unmountWithReason(QString mountPoint)
{
    const bool unmounted = co_await unmount(std::move(mountPoint));
    co_return UnmountOutcome{unmounted, QString()};
}

QCoro::Task<bool> GioDavMount::unmount(QString mountPoint)
{
    const UnmountOutcome outcome = co_await unmountWithReason(std::move(mountPoint));
    co_return outcome.unmounted;
}

QCoro::Task<UnmountOutcome> GioDavMount::unmountWithReason(QString mountPoint)
{
    // The plain unmount goes first because -f makes gio ignore file operations still under way,
    // which could cut off a copy.
    const QStringList plainArguments = QStringList() << QStringLiteral("mount") << QStringLiteral("-u") << mountPoint;
    const ProcessOutcome plain = co_await _run(plainArguments);
    if (plain.succeeded())
        co_return UnmountOutcome{true, QString()};
    const QStringList forcedArguments = QStringList()
        << QStringLiteral("mount") << QStringLiteral("-u") << QStringLiteral("-f") << mountPoint;
    const ProcessOutcome forced = co_await _run(forcedArguments);
    if (forced.succeeded())
        co_return UnmountOutcome{true, QString()};
    // Both refused: gone already (ejected in the file manager), or still there.
    const QStringList infoArguments = QStringList() << QStringLiteral("info") << mountPoint;
    const ProcessOutcome info = co_await _run(infoArguments);
    // One "not mounted" answer out of the three runs is enough. The first two are consulted as
    // well because the drive may have vanished before either of them ran. gio info must also have
    // failed, since a success means that the location still answers.
    const bool gone = reportsNotMounted(plain, mountPoint) || reportsNotMounted(forced, mountPoint)
        || (info.exited() && info.exitCode != 0 && reportsNotMounted(info, mountPoint));
    if (gone)
        co_return UnmountOutcome{true, QString()};
    // The reason comes from the plain attempt, not the forced one; the fixed text stands in when
    // gio printed no usable line.
    const QString reason = gioErrorOf(plain.stderr_).value_or(QStringLiteral("still mounted"));
    qCWarning(lcTaveloUsbPlatform).noquote() << "[mount] the drive could not be unmounted:" << reason;
    co_return UnmountOutcome{false, reason};
}

QCoro::Task<void> GioDavMount::reveal(QString mountPoint)
{
    // xdg-open takes the folder as its only argument, while gio needs its "open" subcommand before
    // the URI.
    const bool folder = isLocalPath(mountPoint);
    QStringList arguments;
    if (!folder)
        arguments << QStringLiteral("open");
    arguments << mountPoint;
    const QString program = folder ? QStringLiteral("xdg-open") : kGio;
    co_await _run(arguments, program);
}

} // namespace tavelo::usb
