#pragma once

// A phone's storage stood in for by a folder of this machine, as AdbFs behaves on a phone: paths are absolute
// local paths under the root; listings follow links, hide partial uploads and names with a line feed, and come
// sorted; writes are staged as ".<n>-<name>.tavelo-part" beside the target (parents made) and moved into place
// only when complete, never onto a folder; renames never replace; moves, copies, deletes and new folders run the same
// commands as on the phone (mv -f, cp -r, rm, mkdir -p), and the root and the folders above it are never deleted or
// moved. Reads deliver 1 MiB chunks while fewer than kReadAheadBytes wait to be taken.

#include "usb/domain/android_file_system.h"

namespace tavelo::test {

class LocalDirFileSystem : public usb::AndroidFileSystem {
public:
    static constexpr qint64 kReadChunkBytes = 1 << 20;
    // A read runs at most this far ahead of its consumer.
    static constexpr qint64 kReadAheadBytes = 8 << 20;

    explicit LocalDirFileSystem(QString root);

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

private:
    bool coversRoot(const QString& path) const;

    QString _root;
    quint64 _stagingCounter = 0;
};

} // namespace tavelo::test
