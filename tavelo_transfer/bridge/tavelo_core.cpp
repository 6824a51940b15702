/*
 * Loads the native core library, resolves its exports into a table of function pointers and
 * publishes the API object built on that table. init() takes or opens a library handle and passes
 * the bound exports to initWithWire(), which compares the interface hash, registers the post
 * callback and stores the API object last. That stored pointer is the one mark of being
 * initialised, so a throw anywhere before it leaves api() refusing calls.
 */
#include "tavelo_core.h"

#include "native_errors.h"
#include "native_ports.h"
#include "tavelo_core_api.h"

#include <dlfcn.h>

namespace tavelo::bridge {

namespace {

constexpr const char* kLibraryName = "libtavelo_transfer_core.so";

// The cast checks nothing, so Fn must match the export's real signature.
template <typename Fn> Fn bind(void* library, const char* name)
{
    ::dlerror();
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        throw NativeCallError(QStringLiteral("the native core library lacks the export %1").arg(QLatin1String(name)));
    return reinterpret_cast<Fn>(symbol);
}

// The cast to unsigned prints a negative value as its 32-bit pattern: -1 gives 0xffffffff, 255
// gives 0x000000ff.
QString hex(std::int32_t v)
{
    return QStringLiteral("0x%1").arg(static_cast<quint32>(v), 8, 16, QLatin1Char('0'));
}

} // namespace

TaveloCoreWire TaveloCoreWire::fromExternalLibrary(void* library)
{
    using namespace core;
    TaveloCoreWire w;
    w.dispatchSync = bind<CoreDispatchSyncFn>(library, kExportDispatchSync);
    w.dispatchAsync = bind<CoreDispatchAsyncFn>(library, kExportDispatchAsync);
    w.contentHash = bind<CoreContentHashFn>(library, kExportContentHash);
    w.hasherRetain = bind<FileHasherRefFn>(library, kExportHasherRetain);
    w.hasherRelease = bind<FileHasherRefFn>(library, kExportHasherRelease);
    w.registerPost = bind<CoreRegisterPostFn>(library, kExportRegisterPost);
    w.bufferAlloc = bind<CoreBufferAllocFn>(library, kExportBufferAlloc);
    w.bufferFree = bind<CoreBufferFreeFn>(library, kExportBufferFree);
    w.resultFree = bind<CoreResultFreeFn>(library, kExportResultFree);
    return w;
}

TaveloCore& TaveloCore::instance()
{
    // Lives until the process ends: hasher holders may release their handles while statics are destroyed.
    static auto* core = new TaveloCore;
    return *core;
}

// Defined here because the unique_ptr member needs the complete TaveloCoreApiImpl, which the
// header only declares.
TaveloCore::TaveloCore() = default;
TaveloCore::~TaveloCore() = default;

void TaveloCore::init(void* library)
{
    // Checked before dlopen, so a second init() does not load anything; initWithWire() repeats the
    // check because it can be called directly.
    if (isInitialized())
        throw StateError(QStringLiteral("TaveloCore::init() has already completed"));
    if (!library) {
        // RTLD_NOW makes unresolved functions fail here rather than at their first call.
        library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw NativeCallError(QStringLiteral("could not load %1: %2")
                                      .arg(QLatin1String(kLibraryName), QString::fromLocal8Bit(::dlerror())));
    }
    initWithWire(TaveloCoreWire::fromExternalLibrary(library));
}

void TaveloCore::initWithWire(const TaveloCoreWire& wire)
{
    if (isInitialized())
        throw StateError(QStringLiteral("TaveloCore::init() has already completed"));
    const std::int32_t theirs = wire.contentHash();
    if (theirs != core::kContentHash)
        throw StateError(QStringLiteral("the native core's interface content hash %1 differs from the App's %2: "
                                        "the two sides are out of sync")
                             .arg(hex(theirs), hex(core::kContentHash)));
    // The implementation copies the table, so the wire may be a temporary, as it is in init().
    auto api = std::make_unique<TaveloCoreApiImpl>(wire);
    wire.registerPost(&NativePorts::post);
    _api = std::move(api);
}

TaveloCoreApiImpl& TaveloCore::api() const
{
    if (!_api)
        throw notInitializedError();
    return *_api;
}

} // namespace tavelo::bridge
