#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <memory>

namespace tavelo::bridge {

class TaveloCoreApiImpl;

// An incremental SHA-256 of one file, computed by the native core.
class FileHasher {
public:
    virtual ~FileHasher() = default;

    // Opens a native hasher on `path`. Throws the not-initialised state error when the native core is not
    // loaded, NativeCallError with the native error text when the file cannot be opened.
    static std::unique_ptr<FileHasher> open(const QString& path);

    // Reads and hashes up to `maxBytes` further bytes off the event loop; the count, 0 at the end of the file.
    virtual QCoro::Task<quint32> read(quint32 maxBytes) = 0;
    // The digest of everything read so far, 64 lower-case hex characters.
    virtual QString finish() = 0;
    // Releases the native handle now; a second dispose does nothing.
    virtual void dispose() = 0;
};

// The one implementation: holds one reference to a native handle and releases it on dispose or, failing that,
// when it is destroyed (from any thread).
class FileHasherImpl final : public FileHasher {
public:
    FileHasherImpl(TaveloCoreApiImpl& api, std::uint64_t handle, std::int32_t sizeHint);
    ~FileHasherImpl() override;

    QCoro::Task<quint32> read(quint32 maxBytes) override;
    QString finish() override;
    void dispose() override;

    std::uint64_t handle() const { return _handle; }
    std::int32_t sizeHint() const { return _sizeHint; }

private:
    void _checkNotDisposed() const;

    TaveloCoreApiImpl& _api;
    std::uint64_t _handle;
    std::int32_t _sizeHint;
    bool _disposed = false;
};

} // namespace tavelo::bridge
