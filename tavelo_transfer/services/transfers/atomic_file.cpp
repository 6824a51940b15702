/*
 * Replaces a file's content in one step through a temporary sibling, returning the first failure
 * as a Status with its system text and leaving the target untouched in that case.
 */
#include "atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tavelo::lan {

Status writeFileAtomically(const QString& path, const QByteArray& data)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return Status::fail("cannot create folder " + parent.toStdString());

    const QString tmpPath = path + QStringLiteral(".tmp");
    QFile tmp(tmpPath);
    // Truncate clears whatever an interrupted earlier write left under this fixed name.
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::fail("cannot open " + tmpPath.toStdString() + ": " + tmp.errorString().toStdString());
    // flush() hands QFile's own buffer to the system; fsync below only covers bytes already there.
    if (tmp.write(data) != data.size() || !tmp.flush()) {
        const std::string error = tmp.errorString().toStdString();
        tmp.close();
        QFile::remove(tmpPath);
        return Status::fail("cannot write " + tmpPath.toStdString() + ": " + error);
    }
    if (::fsync(tmp.handle()) != 0) {
        // Taken before close() and remove(), which may overwrite errno.
        const std::string error = std::strerror(errno);
        tmp.close();
        QFile::remove(tmpPath);
        return Status::fail("cannot flush " + tmpPath.toStdString() + ": " + error);
    }
    tmp.close();
    // std::rename replaces an existing target, which QFile::rename refuses to do.
    if (std::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const std::string error = std::strerror(errno);
        QFile::remove(tmpPath);
        return Status::fail("cannot rename " + tmpPath.toStdString() + ": " + error);
    }
    return okStatus();
}

} // namespace tavelo::lan
