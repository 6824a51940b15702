#pragma once

#include "adb_client.h"

#include "usb/domain/android_file_system.h"
#include "usb/domain/android_path.h"

#include <memory>

namespace tavelo::usb {

// A phone's storage over ADB: listings, status, deletes, moves, copies and new folders are commands of the phone's
// own shell (find, stat, rm, mv, cp, mkdir) with every path quoted; reads are pulls and head reads; writes push to
// "<path>.tavelo-part" and move that into place, so a file is replaced only by a complete upload.
// Calls in progress do not need the AdbFs to stay alive.
class AdbFs : public AndroidFileSystem {
public:
    // Appended to a file's path while its upload is under way; listings hide such names.
    static constexpr QLatin1String kPartialSuffix{".tavelo-part"};

    AdbFs(AdbClient client, QString serial, QString root = AndroidPath::storageRoot());

    const QString& serial() const;
    QString root() const override;

    QCoro::Task<QList<AndroidFsEntry>> list(QString path) override;
    QCoro::Task<std::optional<AndroidFsEntry>> stat(QString path) override;
    QCoro::Task<QByteArray> readHead(QString path, qint64 bytes = kDefaultHeadBytes) override;
    // Throws the not-initialised state error when the native core is not loaded.
    std::unique_ptr<ByteChunkStream> read(const QString& path) override;
    // Stages the bytes in a temporary folder of this computer, then writeFile. Throws when the staging folder
    // cannot be made; false when the source fails or the upload does.
    QCoro::Task<bool> write(QString path, std::unique_ptr<ByteChunkSource> source) override;
    // The storage root and the folders above it are never deleted.
    QCoro::Task<bool> remove(QString path, bool recursive) override;
    // The storage root and the folders above it are never moved.
    QCoro::Task<bool> move(QString from, QString to) override;
    QCoro::Task<bool> copy(QString from, QString to) override;
    QCoro::Task<bool> makeDirectory(QString path) override;

    // Pushes a local file to the partial name and moves it over `path`; false (and the partial file removed) when
    // the push or the move fails, or when `path` is a folder.
    QCoro::Task<bool> writeFile(QString path, QString localFile);
    // Deletes the partial files that interrupted uploads left under the root; the number deleted, 0 on failure.
    QCoro::Task<int> sweepPartials();

    struct Target {
        AdbClient client;
        QString serial;
        QString root;
    };

private:
    std::shared_ptr<const Target> _target;
};

} // namespace tavelo::usb
