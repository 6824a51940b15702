#include "adb_fs.h"

#include "tavelo_usb_platform_log.h"

#include "bridge/native_byte_stream.h"
#include "services/records/errors.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace tavelo::usb {

namespace {

using TargetPtr = std::shared_ptr<const AdbFs::Target>;

const QString kStatFormat = QStringLiteral("%n|%s|%Y|%F");

QString q(const QString& text)
{
    return AndroidPath::shellQuote(text);
}

// A path that may be handed to the phone's shell: absolute (so that no path reads as an option) and without NUL,
// which would cut the command short.
bool shellSafe(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(u'\0'));
}

// Whether `path` names the storage root or a folder above it, after "." and ".." are taken into account.
bool coversRoot(const QString& root, const QString& path)
{
    QStringList segments;
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    if (segments.isEmpty())
        return true;
    return AndroidPath::isWithin(QLatin1Char('/') + segments.join(QLatin1Char('/')), root);
}

// Whether `entry` sits directly in `folder`, as every line of a listing must.
bool isChildOf(const QString& folder, const AndroidFsEntry& entry)
{
    QString prefix = folder;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    prefix += QLatin1Char('/');
    if (!entry.path.startsWith(prefix))
        return false;
    QStringView rest = QStringView(entry.path).mid(prefix.size());
    while (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    return !rest.isEmpty() && !rest.contains(QLatin1Char('/'));
}

QCoro::Task<bool> refused()
{
    co_return false;
}

QCoro::Task<bool> succeeds(TargetPtr target, QString command)
{
    const AdbResult result = co_await target->client.shell(target->serial, command);
    co_return result.exitCode == 0;
}

QCoro::Task<QList<AndroidFsEntry>> listOn(TargetPtr target, QString path)
{
    if (!shellSafe(path))
        co_return {};
    // Names holding a line feed are left out: the output is one entry per line, and such a name could forge
    // entries for other paths.
    const QString command = QStringLiteral("find -L ") + q(path) + QStringLiteral(" -maxdepth 1 -mindepth 1 ! -name ")
        + q(QStringLiteral("*\n*")) + QStringLiteral(" -exec stat -L -c ") + q(kStatFormat)
        + QStringLiteral(" {} + 2>/dev/null");
    const AdbResult result = co_await target->client.shell(target->serial, command);
    QList<AndroidFsEntry> entries;
    for (auto& entry : AndroidFsEntry::parseStatOutput(result.stdout_)) {
        if (isChildOf(path, entry) && !entry.name().endsWith(AdbFs::kPartialSuffix))
            entries.append(std::move(entry));
    }
    sortListing(entries);
    co_return entries;
}

QCoro::Task<std::optional<AndroidFsEntry>> statOn(TargetPtr target, QString path)
{
    if (!shellSafe(path))
        co_return std::nullopt;
    const QString command
        = QStringLiteral("stat -L -c ") + q(kStatFormat) + QLatin1Char(' ') + q(path) + QStringLiteral(" 2>/dev/null");
    const AdbResult result = co_await target->client.shell(target->serial, command);
    if (result.exitCode != 0)
        co_return std::nullopt;
    const QList<AndroidFsEntry> entries = AndroidFsEntry::parseStatOutput(result.stdout_);
    // stat names the path as it was given; any other first line is not this path's status.
    if (entries.isEmpty() || entries.first().path != path)
        co_return std::nullopt;
    co_return entries.first();
}

QCoro::Task<bool> writeFileOn(TargetPtr target, QString path, QString localFile)
{
    if (!shellSafe(path))
        co_return false;
    const QString partial = path + AdbFs::kPartialSuffix;
    const AdbResult pushed = co_await target->client.pushFile(target->serial, localFile, partial);
    if (pushed.exitCode == 0) {
        // mv onto a folder would put the upload inside it, under the partial name, and still succeed.
        const QString rename = QStringLiteral("[ ! -d ") + q(path) + QStringLiteral(" ] && mv -f ") + q(partial)
            + QLatin1Char(' ') + q(path);
        const AdbResult moved = co_await target->client.shell(target->serial, rename);
        if (moved.exitCode == 0)
            co_return true;
        qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] could not move" << partial << "into place:" << moved.stderr_;
    } else {
        qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] push to" << partial << "failed:" << pushed.stderr_;
    }
    co_await target->client.shell(target->serial, QStringLiteral("rm -f ") + q(partial));
    co_return false;
}

QCoro::Task<bool> writeOn(TargetPtr target, QString path, std::unique_ptr<ByteChunkSource> source)
{
    QTemporaryDir staging(QDir::tempPath() + QStringLiteral("/tavelo_dav_XXXXXX"));
    if (!staging.isValid())
        throw lan::TransferException(QStringLiteral("could not make a staging folder: ") + staging.errorString());
    const QString payload = staging.filePath(QStringLiteral("payload"));
    try {
        QFile file(payload);
        if (!file.open(QIODevice::WriteOnly))
            co_return false;
        while (auto bytes = co_await source->next()) {
            if (file.write(*bytes) != bytes->size())
                co_return false;
        }
        if (!file.flush())
            co_return false;
        file.close();
        co_return co_await writeFileOn(target, path, payload);
    } catch (const std::exception& e) {
        qCDebug(lcTaveloUsbPlatform).noquote() << "[usb] upload to" << path << "failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<int> sweepOn(TargetPtr target)
{
    const QString command = QStringLiteral("find ") + q(target->root) + QStringLiteral(" -name '*")
        + AdbFs::kPartialSuffix + QStringLiteral("' -type f -print -delete 2>/dev/null");
    const AdbResult result = co_await target->client.shell(target->serial, command);
    if (result.exitCode != 0)
        co_return 0;
    int count = 0;
    for (const QStringView line : QStringView(result.stdout_).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            ++count;
    }
    co_return count;
}

// A pull's chunks wait in the native stream, whose budget holds the phone back; this stream hands them on as the
// consumer takes them, so it adds no buffer of its own.
class PulledFile final : public ByteChunkStream {
public:
    explicit PulledFile(std::unique_ptr<bridge::NativeByteStream> pull)
        : _pull(pull.release())
    {
        _pull->setParent(this); // destroying this stream closes the pull
        connect(_pull, &bridge::NativeByteStream::readyRead, this, &ByteChunkStream::readyRead);
        connect(_pull, &bridge::NativeByteStream::failed, this, &ByteChunkStream::fail);
        connect(_pull, &bridge::NativeByteStream::closed, this, &ByteChunkStream::finish);
    }
    bool hasChunk() const override { return _pull->hasChunk(); }
    qint64 bytesAvailable() const override { return _pull->bytesAvailable(); }
    QByteArray takeChunk() override { return _pull->takeChunk(); }

private:
    bridge::NativeByteStream* _pull;
};

} // namespace

AdbFs::AdbFs(AdbClient client, QString serial, QString root)
    : _target(std::make_shared<const Target>(Target{std::move(client), std::move(serial), std::move(root)}))
{
}

const QString& AdbFs::serial() const
{
    return _target->serial;
}

QString AdbFs::root() const
{
    return _target->root;
}

QCoro::Task<QList<AndroidFsEntry>> AdbFs::list(QString path)
{
    return listOn(_target, std::move(path));
}

QCoro::Task<std::optional<AndroidFsEntry>> AdbFs::stat(QString path)
{
    return statOn(_target, std::move(path));
}

QCoro::Task<QByteArray> AdbFs::readHead(QString path, qint64 bytes)
{
    return _target->client.readHead(_target->serial, std::move(path), static_cast<quint64>(std::max<qint64>(bytes, 0)));
}

std::unique_ptr<ByteChunkStream> AdbFs::read(const QString& path)
{
    return std::make_unique<PulledFile>(_target->client.readFile(_target->serial, path));
}

QCoro::Task<bool> AdbFs::write(QString path, std::unique_ptr<ByteChunkSource> source)
{
    return writeOn(_target, std::move(path), std::move(source));
}

QCoro::Task<bool> AdbFs::remove(QString path, bool recursive)
{
    if (!shellSafe(path) || coversRoot(_target->root, path)) {
        qCWarning(lcTaveloUsbPlatform).noquote() << "[usb] refused to delete" << path;
        return refused();
    }
    return succeeds(_target,
        QStringLiteral("rm ") + (recursive ? QStringLiteral("-rf") : QStringLiteral("-f")) + QLatin1Char(' ')
            + q(path));
}

QCoro::Task<bool> AdbFs::move(QString from, QString to)
{
    if (!shellSafe(from) || !shellSafe(to) || coversRoot(_target->root, from)) {
        qCWarning(lcTaveloUsbPlatform).noquote() << "[usb] refused to move" << from;
        return refused();
    }
    return succeeds(_target, QStringLiteral("mv -f ") + q(from) + QLatin1Char(' ') + q(to));
}

QCoro::Task<bool> AdbFs::copy(QString from, QString to)
{
    if (!shellSafe(from) || !shellSafe(to))
        return refused();
    return succeeds(_target, QStringLiteral("cp -r ") + q(from) + QLatin1Char(' ') + q(to));
}

QCoro::Task<bool> AdbFs::makeDirectory(QString path)
{
    if (!shellSafe(path))
        return refused();
    return succeeds(_target, QStringLiteral("mkdir -p ") + q(path));
}

QCoro::Task<bool> AdbFs::writeFile(QString path, QString localFile)
{
    return writeFileOn(_target, std::move(path), std::move(localFile));
}

QCoro::Task<int> AdbFs::sweepPartials()
{
    return sweepOn(_target);
}

} // namespace tavelo::usb
