#pragma once

// A phone's storage stood in for by a folder of this machine, as AdbFs behaves on a phone: paths are absolute
// local paths under the root; listings follow links, hide partial uploads and names with a line feed, and come
// sorted; writes are staged as ".<n>.tavelo-part" in the root's staging folder (".tavelo-staging", as AdbFs), which
// every other call leaves alone as AdbFs does, and moved into place (parents made) only when complete, never onto a
// folder; renames never replace; moves, copies, deletes and new folders run the same commands as on the phone (mv -f,
// cp -r, rm, mkdir -p), and the root and the folders above it are never deleted or moved. Reads deliver 1 MiB chunks
// while fewer than kReadAheadBytes wait to be taken.
//
// With `caseBlind`, names below the root compare as on the phone's shared storage (AndroidPath::caseKey): each
// segment of a path names the entry of its folder that it names letter case aside, as the storage resolves it, so
// /photos is the folder /Photos and mv, cp and rm meet the same entry under either spelling; status gives the path as
// it was asked; a rename onto another spelling of the entry itself respells it.

#include "usb/domain/android_file_system.h"

namespace tavelo::test {

class LocalDirFileSystem : public usb::AndroidFileSystem {
public:
    static constexpr qint64 kReadChunkBytes = 1 << 20;
    // A read runs at most this far ahead of its consumer.
    static constexpr qint64 kReadAheadBytes = 8 << 20;

    explicit LocalDirFileSystem(QString root, bool caseBlind = false);

    QString root() const override { return _root; }
    QCoro::Task<QList<usb::AndroidFsEntry>> list(QString path) override;
    QCoro::Task<std::optional<usb::AndroidFsEntry>> stat(QString path) override;
    QCoro::Task<QByteArray> readHead(QString path, qint64 bytes = kDefaultHeadBytes) override;
    std::unique_ptr<usb::ByteChunkStream> read(const QString& path) override;
    QCoro::Task<std::unique_ptr<usb::StagedUpload>> stage(
        QString path, std::unique_ptr<usb::ByteChunkSource> source) override;
    QCoro::Task<bool> remove(QString path, bool recursive) override;
    QCoro::Task<bool> move(QString from, QString to) override;
    // renameat2 with RENAME_NOREPLACE.
    QCoro::Task<usb::RenameOutcome> rename(QString from, QString to) override;
    QCoro::Task<bool> copy(QString from, QString to) override;
    QCoro::Task<bool> makeDirectory(QString path) override;

    // Where uploads are staged.
    QString stagingFolder() const;

private:
    bool coversRoot(const QString& path) const;
    // Whether a change of `path` would reach the staging folder (inside it, or holding it).
    bool touchesStaging(const QString& path) const;
    bool inStaging(const QString& path) const;
    // The local path that `path` names: itself, or on case-blind storage the entries it names letter case aside.
    QString onDisk(const QString& path) const;

    QString _root;
    bool _caseBlind;
    quint64 _stagingCounter = 0;
};

} // namespace tavelo::test
