#pragma once

#include "platform/fd_io.h"

#include <QString>

#include <memory>

namespace tavelo::lan {

// Suffix of a file that is still being received.
inline const QString kPartialSuffix = QStringLiteral(".tavelopart");

// A path made absolute against the working folder and normalised lexically ("." dropped, ".." removes the
// segment before it, separators collapsed, no trailing separator). Links are not resolved.
QString canonicalPath(const QString& path);

// A file written under a temporary name beside its final one and moved onto the final name only when it is
// complete, so that nothing half-written ever stands under the final name and an existing file there stays
// untouched until the new one replaces it whole.
//
// The temporary file is created exclusively, without following links; the parent folder is opened without
// following a link at its last component and every later step works relative to that open folder, so a link
// swapped in meanwhile cannot redirect the write. A link at the final name is replaced, never written through.
class StagedFile {
public:
    ~StagedFile(); // discards the temporary file unless committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates the temporary file beside `finalPath` (whose parent folder must exist). Nothing and `error` set on
    // failure. With `followParentLink` false a parent folder that is itself a link is refused (for peer-named paths).
    static std::unique_ptr<StagedFile> create(
        const QString& finalPath, bool followParentLink, QString* error = nullptr);

    // The real path of the parent folder as opened (links resolved).
    QString parentRealPath() const;
    QString finalPath() const { return _finalPath; }
    qint64 written() const { return _written; }

    // Appends bytes; false on a write failure (the file is then useless; discard it).
    bool write(const char* data, qint64 size);
    // Flushes the data to disk, closes the file and renames it onto the final name. Blocking: fit for a worker
    // thread. False (and the temporary file removed) on failure.
    bool commit(QString* error = nullptr);
    // Closes and removes the temporary file; errors are ignored.
    void discard();

private:
    StagedFile() = default;

    QString _finalPath;
    QByteArray _name; // final name inside the folder
    QByteArray _tempName; // temporary name inside the folder
    int _dirFd = -1;
    int _fd = -1;
    qint64 _written = 0;
    bool _done = false;
};

} // namespace tavelo::lan
