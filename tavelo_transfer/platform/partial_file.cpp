/*
 * Moves a finished partial file into place without replacing anything. promotePartial checks the
 * partial, then has takeFreeName try the wanted name and its numbered variants; each try is the
 * rename itself, so finding a free name and claiming it are one step. numberedFileName builds the
 * variants within the folder's byte limit, cutting text with startWithinBytes. The date is set
 * last, on the name taken, and a failure there is logged but does not undo the move.
 */
#include "platform/partial_file.h"

#include "platform/fd_io.h"
#include "tavelo_platform_log.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tavelo {

namespace {

// Sets the modification (and access) time without following a link; false with errno set on failure.
bool setPromotedFileTime(const QString& path, const QDateTime& when)
{
    timespec times[2];
    fileTimesOf(when, times);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A limit the system gave, or NAME_MAX when it could not tell.
qsizetype nameLimitOrDefault(long limit)
{
    // pathconf and fpathconf give -1 both on failure and when there is no fixed limit; NAME_MAX
    // serves for either.
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

} // namespace

void fileTimesOf(const QDateTime& when, timespec (&times)[2])
{
    const qint64 ms = when.toMSecsSinceEpoch();
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1'000'000;
    // Division truncates toward zero, so a time before 1970 can leave a negative remainder, which
    // tv_nsec may not hold; a second is borrowed. For -1500 ms, -1 s and -500,000,000 ns become -2
    // s and 500,000,000 ns.
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1'000'000'000;
    }
    times[1] = times[0];
}

QString startWithinBytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const char16_t c = text.at(at).unicode();
        const bool pair = QChar::isHighSurrogate(c) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        at += pair ? 2 : 1;
    }
    return text.left(at);
}

qsizetype fileNameLimitOf(const QString& folder)
{
    return nameLimitOrDefault(::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX));
}

qsizetype fileNameLimitOf(int folderDescriptor)
{
    return nameLimitOrDefault(::fpathconf(folderDescriptor, _PC_NAME_MAX));
}

QString numberedFileName(const QString& fileName, int n, qsizetype maxBytes)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool hasExt = dot > 0;
    const QString base = hasExt ? fileName.left(dot) : fileName;
    const QString ext = hasExt ? fileName.mid(dot) : QString();
    const QString number = QStringLiteral(" (%1)").arg(n);
    // The number is plain ASCII, so its length is also its byte count. With "report.txt", n = 2
    // and maxBytes = 12, " (2)" and ".txt" take 4 bytes each, 4 remain for the base, and the
    // result is "repo (2).txt". A budget of zero or less leaves kept empty and leads to the
    // fallback below.
    const QString kept = startWithinBytes(base, maxBytes - number.size() - ext.toUtf8().size());
    if (kept.isEmpty() && !base.isEmpty())
        return startWithinBytes(fileName, maxBytes - number.size()) + number;
    return kept + number + ext;
}

std::optional<QString> takeFreeName(const QString& name, const std::function<qsizetype()>& nameLimit,
    const std::function<int(const QString&)>& take, int& error)
{
    qsizetype limit = 0;
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        if (n == 2)
            limit = nameLimit();
        const QString candidate = n == 1 ? name : numberedFileName(name, n, limit);
        error = take(candidate);
        if (error == 0)
            return candidate;
        if (error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> promotePartial(
    const QString& partialPath, const QString& finalPath, const std::optional<QDateTime>& modified)
{
    const QByteArray partialName = QFile::encodeName(partialPath);
    struct stat st { };
    // lstat does not follow links, so a symbolic link at the partial path is refused, as is a
    // folder.
    if (::lstat(partialName.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const QFileInfo info(finalPath);
    const QString folder = info.path();
    int error = 0;
    const std::optional<QString> taken = takeFreeName(
        info.fileName(), [&folder] { return fileNameLimitOf(folder); },
        [&](const QString& name) {
            // Never replaces a file: a name taken between the look and the move is skipped like any other.
            const QByteArray target = QFile::encodeName(folder + u'/' + name);
            // With RENAME_NOREPLACE the kernel itself refuses an existing target with EEXIST,
            // which takeFreeName takes as the signal to try the next number.
            return ::renameat2(AT_FDCWD, partialName.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0
                ? 0
                : errno;
        },
        error);
    if (!taken) {
        // EEXIST here means that every name up to kMaxNumberedName was taken; that gives nothing
        // without a log line.
        if (error != EEXIST)
            qCWarning(lcTaveloPlatform).noquote()
                << QStringLiteral("[Transfer] could not promote %1: %2").arg(partialPath, systemErrorText(error));
        return std::nullopt;
    }
    const QString chosen = folder + u'/' + *taken;
    if (modified && !setPromotedFileTime(chosen, *modified)) {
        // Saved at once, because the logging below may change errno.
        const int dateError = errno;
        qCWarning(lcTaveloPlatform).noquote()
            << QStringLiteral("[Transfer] could not date %1: %2").arg(chosen, systemErrorText(dateError));
    }
    return chosen;
}

} // namespace tavelo
