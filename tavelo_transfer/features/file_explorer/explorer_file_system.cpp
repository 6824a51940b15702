/*
 * Carries out the explorer's file operations with direct POSIX calls, behind the
 * ExplorerFileSystem interface. Paths pass through QFile's name encoding on the way in and, for
 * listings, back out. A failed call becomes a FileSystemError holding the errno value, except in
 * the status query, which gives a default FileStatus instead. The one shared instance keeps no
 * state between calls.
 */
#include "features/file_explorer/explorer_file_system.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::explorer {
namespace {

[[noreturn]] void fail(int code, const char* what, const QString& path)
{
    // Code 2 with "Cannot open" and /a reads, in an English locale: Cannot open "/a": No such file
    // or directory (OS error 2).
    throw FileSystemError(code,
        QStringLiteral("%1 \"%2\": %3 (OS error %4)")
            .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(code)))
            .arg(code));
}

// Owns a descriptor, so it is closed on each way out of a scope, including when fail() throws.
// Copying is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd)
        : fd(fd)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd;
};

class PosixFileSystem final : public ExplorerFileSystem {
public:
    FileStatus status(const QString& path, bool followLinks) const override
    {
        const QByteArray p = QFile::encodeName(path);
        struct stat st { };
        // A dangling link fails under stat but is reported as a link under lstat. Any error, not
        // just a missing path, gives the default status.
        if ((followLinks ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) != 0)
            return {};
        FileStatus s;
        s.kind = S_ISDIR(st.st_mode) ? FileStatus::Kind::directory
            : S_ISREG(st.st_mode)    ? FileStatus::Kind::file
            : S_ISLNK(st.st_mode)    ? FileStatus::Kind::link
                                     : FileStatus::Kind::other;
        s.size = qint64(st.st_size);
        s.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000);
        s.device = quint64(st.st_dev);
        s.inode = quint64(st.st_ino);
        return s;
    }
    QStringList list(const QString& dir) const override
    {
        DIR* d = ::opendir(QFile::encodeName(dir).constData());
        if (!d)
            fail(errno, "Cannot open", dir);
        QStringList names;
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // must be zero before each call.
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names << QFile::decodeName(e->d_name);
            errno = 0;
        }
        // Saved first, as closedir may overwrite errno.
        const int err = errno;
        ::closedir(d);
        if (err)
            fail(err, "Cannot read", dir);
        return names;
    }
    void makeDirectory(const QString& path) const override
    {
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
            fail(errno, "Cannot create", path);
    }
    void removeFile(const QString& path) const override
    {
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            fail(errno, "Cannot delete", path);
    }
    void removeDirectory(const QString& path) const override
    {
        if (::rmdir(QFile::encodeName(path).constData()) != 0)
            fail(errno, "Cannot delete", path);
    }
    void renameNoReplace(const QString& from, const QString& to) const override
    {
        // The check and the rename are one atomic step: an existing target fails with EEXIST and
        // stays untouched.
        if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                RENAME_NOREPLACE)
            != 0)
            fail(errno, "Cannot rename to", to);
    }
    void replace(const QString& from, const QString& to) const override
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            fail(errno, "Cannot replace", to);
    }
    void copyFileData(const QString& from, const QString& to) const override
    {
        Fd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
        if (in.fd < 0)
            fail(errno, "Cannot open", from);
        // O_EXCL makes an existing target an error, so nothing is overwritten. A later failure
        // leaves the partial file in place.
        Fd out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (out.fd < 0)
            fail(errno, "Cannot create", to);
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, "Cannot read", from);
            }
            if (n == 0)
                break;
            // write may take fewer bytes than asked: if 40000 of 65536 go out, the next pass sends
            // the remaining 25536 from offset 40000.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out.fd, buffer + done, size_t(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(errno, "Cannot write", to);
                }
                done += w;
            }
        }
        // Brings out write errors the kernel held back, before the copy counts as done.
        if (::fsync(out.fd) != 0)
            fail(errno, "Cannot write", to);
    }
};

} // namespace

const ExplorerFileSystem& ExplorerFileSystem::system()
{
    static const PosixFileSystem instance;
    return instance;
}

} // namespace tavelo::explorer
