#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tavelo::explorer {

// A failed file-system call: the OS error code and a message naming the path.
class FileSystemError : public std::runtime_error {
public:
    FileSystemError(int code, const QString& message)
        : std::runtime_error(message.toStdString())
        , code(code)
    {
    }
    const int code;
};

struct FileStatus {
    enum class Kind { notFound, file, directory, link, other };
    Kind kind = Kind::notFound;
    qint64 size = 0;
    QDateTime modified;
    quint64 device = 0;
    quint64 inode = 0;
};

// The file-system calls of the explorer's local side, one call each, throwing FileSystemError. Tests put in a
// layer that refuses or fails half-way. Called from pool threads: implementations are thread-safe.
class ExplorerFileSystem {
public:
    virtual ~ExplorerFileSystem() = default;
    // Not found is a status, not an error.
    virtual FileStatus status(const QString& path, bool followLinks) const = 0;
    // The names in a folder, without "." and "..".
    virtual QStringList list(const QString& dir) const = 0;
    // Creates one folder; EEXIST when anything is there.
    virtual void makeDirectory(const QString& path) const = 0;
    virtual void removeFile(const QString& path) const = 0; // a file or a link
    virtual void removeDirectory(const QString& path) const = 0; // an empty folder
    // Renames without ever replacing an existing target (EEXIST).
    virtual void renameNoReplace(const QString& from, const QString& to) const = 0;
    // Renames over an existing file.
    virtual void replace(const QString& from, const QString& to) const = 0;
    // Writes the bytes of `from` into a new file `to` (which must not exist).
    virtual void copyFileData(const QString& from, const QString& to) const = 0;

    // The process's layer over the real file system.
    static const ExplorerFileSystem& system();
};

} // namespace tavelo::explorer
