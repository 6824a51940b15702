// Shared folders from the test peer:
//   share <alias> <path> [ro]                 shares a folder (read-only with "ro")
//   browse <device id> <remote path>          lists a peer's folder: "<name>/" for folders, "<name>:<size>" for files
//   download <device id> <remote> <local>     fetches a peer's file; prints its size
//   upload <device id> <local> <remote dir>   puts a file into a peer's folder
//   upload-cut <device id> <local> <remote dir> <bytes>
//                                             announces the whole file but sends only <bytes> of it, then drops the
//                                             connection (a peer that goes away mid-upload)
#include "commands.h"
#include "native_service_internals.h"

#include "platform/secure_store.h"
#include "services/connections/socket_stream.h"
#include "services/folders/remote_folder_client.h"
#include "services/folders/shared_folders.h"
#include "services/security/protocol_security.h"

#include <qcoro/qcorosignal.h>

#include <QFile>
#include <QFileInfo>

namespace tavelo::testpeer {
namespace {

using namespace std::chrono_literals;

// Sends an upload request by hand and cuts the connection after `bytes` of the content.
QCoro::Task<QString> cutUpload(
    lan::NativeTransferService& s, QString deviceId, QString localPath, QString remoteDir, qint64 bytes)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + localPath.toStdString());
    const lan::RemotePath remote = lan::splitRemotePath(remoteDir);
    const QString name = QFileInfo(localPath).fileName();
    lan::Json request{{"magic", std::string(lan::kProtocolMagic)}, {"type", "file_upload_request"},
        {"alias", remote.alias.toStdString()},
        {"path", (remote.path.isEmpty() ? name : remote.path + u'/' + name).toStdString()},
        {"size", std::int64_t(file.size())}, {"sender", s.localDevice().toJson()}};
    auto connecting = internalsOf(s).connector().connectToDevice(deviceId, 10s);
    std::unique_ptr<lan::PeerConnection> connection = co_await std::move(connecting);
    QPointer<QSslSocket> socket = connection->socket();
    lan::writeMessageLine(socket, request);

    auto answered = std::make_shared<detail::TaskFinished>();
    auto answer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QIODevice::readyRead, answered.get(), [socket, answer, target = answered.get()] {
        const bool before = answer->contains('\n');
        answer->append(socket->readAll());
        if (!before && answer->contains('\n'))
            Q_EMIT target->finished();
    });
    auto waiting = qCoro(answered.get(), &detail::TaskFinished::finished, 10s);
    co_await std::move(waiting);
    if (!answer->contains("upload_ok"))
        throw std::runtime_error("upload refused: " + answer->trimmed().toStdString());
    auto streaming = lan::streamFileToSocket(socket, file, bytes);
    co_await std::move(streaming);
    auto draining = lan::awaitDrained(socket, 0);
    co_await std::move(draining);
    socket->abort();
    co_return QString::number(bytes);
}

[[maybe_unused]] const bool folderCommandsRegistered = [] {
    registerCommand(
        QStringLiteral("share"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto sharing = s.shareDirectory(args.value(1), args.value(0), args.value(2) == QLatin1String("ro"));
            co_await std::move(sharing);
            co_return args.value(0);
        });
    registerCommand(
        QStringLiteral("browse"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto listing = s.listRemoteDirectory(args.value(0), args.value(1));
            const QList<lan::RemoteDirEntry> entries = co_await std::move(listing);
            QStringList shown;
            for (const lan::RemoteDirEntry& e : entries)
                shown.append(e.isDir ? e.name + u'/' : e.name + u':' + QString::number(e.size));
            shown.sort();
            co_return shown.join(u' ');
        });
    registerCommand(
        QStringLiteral("download"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto downloading = s.downloadRemoteFile(args.value(0), args.value(1), args.value(2));
            co_await std::move(downloading);
            co_return QString::number(QFileInfo(args.value(2)).size());
        });
    registerCommand(
        QStringLiteral("upload"), [](lan::NativeTransferService& s, QStringList args) -> QCoro::Task<QString> {
            auto uploading = s.uploadToRemoteDirectory(args.value(0), args.value(2), args.value(1));
            co_await std::move(uploading);
            co_return QString::number(QFileInfo(args.value(1)).size());
        });
    registerCommand(QStringLiteral("upload-cut"), [](lan::NativeTransferService& s, QStringList args) {
        return cutUpload(s, args.value(0), args.value(1), args.value(2), args.value(3).toLongLong());
    });
    return true;
}();

} // namespace
} // namespace tavelo::testpeer
