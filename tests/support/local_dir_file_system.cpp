#include "local_dir_file_system.h"

#include "usb/domain/android_path.h"

#include <qcoro/qcoroprocess.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <stdio.h>

namespace tavelo::test {

namespace {

const QLatin1String kPartialSuffix{".tavelo-part"};

std::optional<usb::AndroidFsEntry> entryOf(const QString& path)
{
    const QFileInfo info(path); // follows links, as stat -L
    if (!info.exists())
        return std::nullopt;
    QDateTime modified = info.lastModified();
    modified = modified.addMSecs(-modified.time().msec());
    return usb::AndroidFsEntry{path, info.size(), modified, info.isDir(), false};
}

QCoro::Task<bool> run(QString program, QStringList arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    co_await qCoro(process).start(program, arguments);
    co_await qCoro(process).waitForFinished(-1);
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

QCoro::Task<bool> refused()
{
    co_return false;
}

// Reads the file in chunks while fewer than kReadAheadBytes wait to be taken, and on again (from the event loop) when
// the consumer takes, until the file ends or the stream is destroyed.
class LocalFileStream : public usb::ByteChunkStream {
public:
    explicit LocalFileStream(const QString& path)
        : _file(path)
    {
        if (QFileInfo(path).isFile() && _file.open(QIODevice::ReadOnly))
            schedule();
        else
            QTimer::singleShot(0, this, [this, path] {
                fail(QStringLiteral("cannot open ") + path);
                finish();
            });
    }

    QByteArray takeChunk() override
    {
        QByteArray bytes = usb::ByteChunkStream::takeChunk();
        schedule();
        return bytes;
    }

private:
    void schedule()
    {
        if (_scheduled || _done || bytesAvailable() >= LocalDirFileSystem::kReadAheadBytes)
            return;
        _scheduled = true;
        QTimer::singleShot(0, this, [this] {
            _scheduled = false;
            pump();
        });
    }

    void pump()
    {
        QPointer<LocalFileStream> self(this); // a slot of deliver() may delete the stream
        while (self && !_done && bytesAvailable() < LocalDirFileSystem::kReadAheadBytes) {
            QByteArray bytes = _file.read(LocalDirFileSystem::kReadChunkBytes);
            if (bytes.isEmpty()) {
                _done = true;
                if (_file.error() != QFileDevice::NoError)
                    fail(_file.errorString());
                finish();
                return;
            }
            deliver(std::move(bytes));
        }
    }

    QFile _file;
    bool _scheduled = false;
    bool _done = false;
};

} // namespace

LocalDirFileSystem::LocalDirFileSystem(QString root)
    : _root(QDir::cleanPath(std::move(root)))
{
}

QCoro::Task<QList<usb::AndroidFsEntry>> LocalDirFileSystem::list(QString path)
{
    QList<usb::AndroidFsEntry> entries;
    const QDir dir(path);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.contains(QLatin1Char('\n')) || name.endsWith(kPartialSuffix))
            continue;
        QString child = path;
        while (child.endsWith(QLatin1Char('/')))
            child.chop(1);
        if (auto entry = entryOf(child + QLatin1Char('/') + name))
            entries.append(*entry);
    }
    usb::sortListing(entries);
    co_return entries;
}

QCoro::Task<std::optional<usb::AndroidFsEntry>> LocalDirFileSystem::stat(QString path)
{
    co_return entryOf(path);
}

QCoro::Task<QByteArray> LocalDirFileSystem::readHead(QString path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return QByteArray();
    co_return file.read(std::max<qint64>(bytes, 0));
}

std::unique_ptr<usb::ByteChunkStream> LocalDirFileSystem::read(const QString& path)
{
    return std::make_unique<LocalFileStream>(path);
}

namespace {

// A complete upload beside its target; moved into place only onto what is not a folder.
class LocalStaged final : public usb::StagedUpload {
public:
    LocalStaged(QString staging, QString path)
        : _staging(std::move(staging))
        , _path(std::move(path))
    {
    }
    QCoro::Task<bool> commit() override
    {
        const QString staging = std::exchange(_staging, QString());
        if (staging.isEmpty())
            co_return false;
        if (!QFileInfo(_path).isDir()
            && std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(_path).constData()) == 0)
            co_return true;
        QFile::remove(staging);
        co_return false;
    }
    QCoro::Task<void> discard() override
    {
        if (const QString staging = std::exchange(_staging, QString()); !staging.isEmpty())
            QFile::remove(staging);
        co_return;
    }

private:
    QString _staging; // empty once decided
    QString _path;
};

} // namespace

QCoro::Task<std::unique_ptr<usb::StagedUpload>> LocalDirFileSystem::stage(
    QString path, std::unique_ptr<usb::ByteChunkSource> source)
{
    const QFileInfo target(path);
    QDir().mkpath(target.path());
    // A name of its own per upload, so that uploads of one path at once never share a staging file.
    const QString partial = target.path() + QStringLiteral("/.") + QString::number(++_stagingCounter) + QLatin1Char('-')
        + target.fileName() + kPartialSuffix;
    bool complete = false;
    {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            co_return std::unique_ptr<usb::StagedUpload>();
        try {
            complete = true;
            while (auto bytes = co_await source->next()) {
                if (file.write(*bytes) != bytes->size()) {
                    complete = false;
                    break;
                }
            }
            complete = complete && file.flush();
        } catch (const std::exception&) {
            complete = false;
        }
    }
    if (!complete) {
        QFile::remove(partial);
        co_return std::unique_ptr<usb::StagedUpload>();
    }
    co_return std::unique_ptr<usb::StagedUpload>(std::make_unique<LocalStaged>(partial, path));
}

QCoro::Task<bool> LocalDirFileSystem::remove(QString path, bool recursive)
{
    if (coversRoot(path))
        return refused();
    return run(QStringLiteral("rm"), {recursive ? QStringLiteral("-rf") : QStringLiteral("-f"), path});
}

QCoro::Task<bool> LocalDirFileSystem::move(QString from, QString to)
{
    if (coversRoot(from))
        return refused();
    return run(QStringLiteral("mv"), {QStringLiteral("-f"), from, to});
}

QCoro::Task<usb::RenameOutcome> LocalDirFileSystem::rename(QString from, QString to)
{
    if (coversRoot(from) || coversRoot(to))
        co_return usb::RenameOutcome::failed;
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
            RENAME_NOREPLACE)
        == 0)
        co_return usb::RenameOutcome::renamed;
    co_return errno == EEXIST ? usb::RenameOutcome::nameTaken : usb::RenameOutcome::failed;
}

QCoro::Task<bool> LocalDirFileSystem::copy(QString from, QString to)
{
    return run(QStringLiteral("cp"), {QStringLiteral("-r"), from, to});
}

QCoro::Task<bool> LocalDirFileSystem::makeDirectory(QString path)
{
    return run(QStringLiteral("mkdir"), {QStringLiteral("-p"), path});
}

bool LocalDirFileSystem::coversRoot(const QString& path) const
{
    return !path.startsWith(QLatin1Char('/')) || usb::AndroidPath::isWithin(QDir::cleanPath(path), _root);
}

} // namespace tavelo::test
