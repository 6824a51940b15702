/*
 * Ties a native hasher handle to a C++ object. Reads and finishes pass the handle to the API
 * object, which is held by reference and must outlive the hasher, and dispose() gives the handle
 * back once.
 */
#include "file_hasher.h"

#include "native_errors.h"
#include "tavelo_core.h"
#include "tavelo_core_api.h"

namespace tavelo::bridge {

std::unique_ptr<FileHasher> FileHasher::open(const QString& path)
{
    return TaveloCore::instance().api().fileHasherOpen(path);
}

FileHasherImpl::FileHasherImpl(TaveloCoreApiImpl& api, std::uint64_t handle, std::int32_t sizeHint)
    : _api(api)
    , _handle(handle)
    , _sizeHint(sizeHint)
{
}

FileHasherImpl::~FileHasherImpl()
{
    dispose();
}

void FileHasherImpl::_checkNotDisposed() const
{
    if (_disposed)
        throw StateError(QStringLiteral("FileHasherImpl has been disposed"));
}

QCoro::Task<quint32> FileHasherImpl::read(quint32 maxBytes)
{
    // This function is not a coroutine itself, so a disposed hasher throws at the call, not when
    // the task is awaited.
    _checkNotDisposed();
    return _api.fileHasherRead(_handle, maxBytes);
}

QString FileHasherImpl::finish()
{
    _checkNotDisposed();
    return _api.fileHasherFinish(_handle);
}

void FileHasherImpl::dispose()
{
    if (_disposed)
        return;
    // Set before the release, so the destructor's own dispose() after an explicit one does not
    // release the handle twice.
    _disposed = true;
    _api.wire().hasherRelease(_handle);
}

} // namespace tavelo::bridge
