/*
 * Adapts the native core's file hasher to the engine's hashing interface, checking at each open
 * that the core is initialized.
 */
#include "native_file_hasher.h"

#include "bridge/file_hasher.h"
#include "bridge/native_errors.h"
#include "bridge/tavelo_core.h"

#include <algorithm>
#include <limits>

namespace tavelo::lan {

namespace {

// One native hasher; its handle is released when this goes.
class BridgeHasher final : public NativeFileHasher {
public:
    explicit BridgeHasher(std::unique_ptr<bridge::FileHasher> hasher)
        : _hasher(std::move(hasher))
    {
    }
    // Disposes the handle explicitly before the owning pointer deletes the wrapper.
    ~BridgeHasher() override { _hasher->dispose(); }

    QCoro::Task<qint64> read(qint64 maxBytes) override
    {
        // Without the clamp, 4294967296 would convert to 0, and a read of 0 bytes looks like the
        // end of the file.
        const auto limit = quint32(std::clamp<qint64>(maxBytes, 0, std::numeric_limits<quint32>::max()));
        auto reading = _hasher->read(limit);
        const quint32 n = co_await std::move(reading);
        co_return qint64(n);
    }
    QString finish() override { return _hasher->finish(); }

private:
    std::unique_ptr<bridge::FileHasher> _hasher;
};

class BridgeHasherFactory final : public NativeFileHasherFactory {
public:
    std::unique_ptr<NativeFileHasher> open(const QString& path) override
    {
        if (!bridge::TaveloCore::instance().isInitialized())
            throw bridge::notInitializedError();
        return std::make_unique<BridgeHasher>(bridge::FileHasher::open(path));
    }
};

} // namespace

NativeFileHasherFactory& nativeCoreHashers()
{
    // Built on the first call and shared by all later callers, who must not delete it.
    static BridgeHasherFactory factory;
    return factory;
}

} // namespace tavelo::lan
