#pragma once

#include "adb_client.h"

#include "usb/domain/android_file_system.h"
#include "usb/domain/android_path.h"

#include <functional>
#include <memory>

namespace tavelo::usb {

// A phone's storage over ADB: listings, status, deletes, moves, copies and new folders are commands of the phone's
// own shell (find, stat, rm, mv, cp, mkdir) with every path quoted; reads are pulls and head reads; writes push to a
// staging file of their own (".<random hex>.tavelo-part") in the staging folder below the root and move that into
// place (making the target's missing folders), so a file is replaced only by a complete upload, and of uploads to one
// path running together the last to complete wins. The staging folder is out of reach of every other call: listings
// hide it, status finds nothing there, and nothing deletes, moves, copies, renames or writes into it, or copies it
// along with the root; so a COPY or MOVE of a folder never carries an upload's bytes away from it.
// Calls in progress do not need the AdbFs to stay alive.
class AdbFs : public AndroidFileSystem {
public:
    // Ends the staging name of an upload under way; listings hide such names.
    static constexpr QLatin1String kPartialSuffix{".tavelo-part"};
    // The folder below the root where uploads are staged.
    static constexpr QLatin1String kStagingFolderName{".tavelo-staging"};
    // Random bytes in a staging name (two hexadecimal digits each).
    static constexpr int kStagingRandomBytes = 6;
    // The shell pattern of our staging names, and only of them.
    static QString stagingGlob();

    AdbFs(AdbClient client, QString serial, QString root = AndroidPath::storageRoot());

    const QString& serial() const;
    QString root() const override;
    // The root's staging folder (kStagingFolderName).
    QString stagingFolder() const;

    QCoro::Task<QList<AndroidFsEntry>> list(QString path) override;
    QCoro::Task<std::optional<AndroidFsEntry>> stat(QString path) override;
    QCoro::Task<QByteArray> readHead(QString path, qint64 bytes = kDefaultHeadBytes) override;
    // Throws the not-initialised state error when the native core is not loaded.
    std::unique_ptr<ByteChunkStream> read(const QString& path) override;
    // Streams the bytes to the phone's staging file as the source gives them (through a named pipe that the push
    // reads; nothing is staged on this computer). Throws when the pipe cannot be made; none when the source fails or
    // the upload does.
    QCoro::Task<std::unique_ptr<StagedUpload>> stage(QString path, std::unique_ptr<ByteChunkSource> source) override;
    // The storage root and the folders above it are never deleted.
    QCoro::Task<bool> remove(QString path, bool recursive) override;
    // The storage root and the folders above it are never moved.
    QCoro::Task<bool> move(QString from, QString to) override;
    // Check, mv -n and verification in one command of the phone's shell.
    QCoro::Task<RenameOutcome> rename(QString from, QString to) override;
    QCoro::Task<bool> copy(QString from, QString to) override;
    QCoro::Task<bool> makeDirectory(QString path) override;

    // Pushes a local file to a staging name and moves it over `path`; false (and the staging file removed) when
    // the push or the move fails, or when `path` is a folder.
    QCoro::Task<bool> writeFile(QString path, QString localFile);
    // Deletes the staging files that interrupted uploads left behind in the folders they staged into (never those of
    // uploads still under way, never other names); the number deleted. The folders are those of this run, and of
    // earlier runs when a staging journal keeps them (earlier versions staged beside the target).
    QCoro::Task<int> sweepPartials();

    // Where the folders that uploads staged into are kept across runs, per phone: a flat list of serial and folder
    // pairs. Process-wide; without one they are kept for the run only.
    struct StagingJournal {
        std::function<QStringList()> load;
        std::function<void(const QStringList&)> save;
    };
    static void setStagingJournal(StagingJournal journal);

    struct Target {
        AdbClient client;
        QString serial;
        QString root;
    };

private:
    std::shared_ptr<const Target> _target;
};

} // namespace tavelo::usb
