#include "platform/partial_file.h"

#include "platform/fd_io.h"
#include "tavelo_platform_log.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace tavelo {

namespace {

// Sets the modification (and access) time without following a link; false with errno set on failure.
bool setPromotedFileTime(const QString& path, const QDateTime& when)
{
    timespec times[2];
    fileTimesOf(when, times);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

void fileTimesOf(const QDateTime& when, timespec (&times)[2])
{
    const qint64 ms = when.toMSecsSinceEpoch();
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1'000'000;
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1'000'000'000;
    }
    times[1] = times[0];
}

QString numberedFileName(const QString& fileName, int n)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool hasExt = dot > 0;
    const QString base = hasExt ? fileName.left(dot) : fileName;
    const QString ext = hasExt ? fileName.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
}

std::optional<QString> promotePartial(
    const QString& partialPath, const QString& finalPath, const std::optional<QDateTime>& modified)
{
    const QByteArray partialName = QFile::encodeName(partialPath);
    struct stat st { };
    if (::lstat(partialName.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const QFileInfo info(finalPath);
    const QString folder = info.path();
    const QString name = info.fileName();
    std::optional<QString> chosen;
    for (int n = 1; n <= kMaxNumberedName && !chosen; ++n) {
        const QString candidate = n == 1 ? finalPath : folder + u'/' + numberedFileName(name, n);
        // Never replaces a file: a name taken between the look and the move is skipped like any other.
        if (::renameat2(
                AT_FDCWD, partialName.constData(), AT_FDCWD, QFile::encodeName(candidate).constData(), RENAME_NOREPLACE)
            == 0) {
            chosen = candidate;
        } else if (errno != EEXIST) {
            const int error = errno;
            qCWarning(lcTaveloPlatform).noquote()
                << QStringLiteral("[Transfer] could not promote %1: %2").arg(partialPath, systemErrorText(error));
            return std::nullopt;
        }
    }
    if (!chosen)
        return std::nullopt;
    if (modified && !setPromotedFileTime(*chosen, *modified)) {
        const int error = errno;
        qCWarning(lcTaveloPlatform).noquote()
            << QStringLiteral("[Transfer] could not date %1: %2").arg(*chosen, systemErrorText(error));
    }
    return chosen;
}

} // namespace tavelo
