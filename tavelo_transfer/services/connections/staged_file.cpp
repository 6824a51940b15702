/*
 * Writes a received file under a hidden temporary name and renames it into place at the end.
 * create opens the parent folder first and then the temporary file inside it; write appends to
 * that file; commit syncs, closes and renames it, and discard closes and removes it. The folder
 * descriptor is shared by creation, rename and removal, and stays open until the destructor. _done
 * marks the end of the object's use, by commit or by discard, and nothing can be written after it.
 */
#include "staged_file.h"

#include "platform/fd_io.h"
#include "platform/openssl_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::lan {

QString canonicalPath(const QString& path)
{
    // An absolute path needs no working folder (asking for it is a system call, once per received file).
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

StagedFile::~StagedFile()
{
    discard();
    if (_dirFd >= 0)
        ::close(_dirFd);
}

std::unique_ptr<StagedFile> StagedFile::create(const QString& finalPath, bool followParentLink, QString* error)
{
    const auto fail = [error](const QString& text) -> std::unique_ptr<StagedFile> {
        if (error)
            *error = text;
        return nullptr;
    };
    const QFileInfo info(canonicalPath(finalPath));
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == ".." || name.contains('\0'))
        return fail(QStringLiteral("invalid file name"));

    std::unique_ptr<StagedFile> staged(new StagedFile);
    staged->_finalPath = info.filePath();
    staged->_name = name;
    const int noFollow = followParentLink ? 0 : O_NOFOLLOW;
    staged->_dirFd = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC);
    if (staged->_dirFd < 0)
        return fail(systemErrorText(errno));
    // Hidden, unique, and with the suffix that the receiving side keeps for itself.
    for (int attempt = 0; attempt < 8 && staged->_fd < 0; ++attempt) {
        // The final name is cut to 200 bytes: with two dots and the 11-byte suffix that makes 213,
        // leaving 42 for the random part below the usual limit of 255.
        staged->_tempName
            = "." + name.left(200) + "." + secureRandomHex(6).toLatin1() + QFile::encodeName(kPartialSuffix);
        staged->_fd = ::openat(
            staged->_dirFd, staged->_tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (staged->_fd < 0 && errno != EEXIST)
            return fail(systemErrorText(errno));
    }
    if (staged->_fd < 0)
        return fail(QStringLiteral("no free temporary name"));
    return staged;
}

QString StagedFile::parentRealPath() const
{
    if (_dirFd < 0)
        return {};
    char buffer[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(_dirFd);
    const ssize_t n = ::readlink(link.constData(), buffer, PATH_MAX);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the length has to come from its result.
    return QFile::decodeName(QByteArray(buffer, n));
}

bool StagedFile::write(const char* data, qint64 size)
{
    if (_fd < 0 || _done || !writeAllToFd(_fd, data, size))
        return false;
    _written += size;
    return true;
}

bool StagedFile::commit(QString* error)
{
    if (_fd < 0 || _done) {
        if (error)
            *error = QStringLiteral("nothing to commit");
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on a
    // file with missing content. Each errno is kept at once because the next call may overwrite
    // it.
    const bool synced = ::fdatasync(_fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(_fd) == 0;
    const int closeError = errno;
    // Cleared even when close failed: Linux has released the number by then, and discard must not
    // close it a second time.
    _fd = -1;
    if (!synced || !closed) {
        if (error)
            *error = systemErrorText(!synced ? syncError : closeError);
        discard();
        return false;
    }
    if (::renameat(_dirFd, _tempName.constData(), _dirFd, _name.constData()) != 0) {
        if (error)
            *error = systemErrorText(errno);
        discard();
        return false;
    }
    _done = true;
    return true;
}

void StagedFile::discard()
{
    if (_done)
        return;
    // A repeated call, such as the destructor's after a failed commit, returns above.
    _done = true;
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    if (_dirFd >= 0 && !_tempName.isEmpty())
        ::unlinkat(_dirFd, _tempName.constData(), 0);
}

} // namespace tavelo::lan
