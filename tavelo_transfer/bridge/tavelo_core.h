#pragma once

#include "tavelo_core/core_interface.h"

#include <QString>

#include <memory>

namespace tavelo::bridge {

class TaveloCoreApiImpl;

// The exports of a loaded native core library.
struct TaveloCoreWire {
    CoreDispatchSyncFn dispatchSync = nullptr;
    CoreDispatchAsyncFn dispatchAsync = nullptr;
    CoreContentHashFn contentHash = nullptr;
    FileHasherRefFn hasherRetain = nullptr;
    FileHasherRefFn hasherRelease = nullptr;
    CoreRegisterPostFn registerPost = nullptr;
    CoreBufferAllocFn bufferAlloc = nullptr;
    CoreBufferFreeFn bufferFree = nullptr;
    CoreResultFreeFn resultFree = nullptr;

    // Looks every export up in a library opened with dlopen; throws NativeCallError naming a missing one.
    static TaveloCoreWire fromExternalLibrary(void* library);
};

// The entry of the native call interface, one per process. Not initialised until init() completes; after that it
// holds the library's exports and the API implementation until the process ends (there is no unload).
class TaveloCore {
public:
    static TaveloCore& instance();

    TaveloCore();
    ~TaveloCore();

    // Binds the call interface to `library` (a dlopen handle), else to the library found by the default search
    // (libtavelo_transfer_core.so through the system's library lookup). Refuses a library whose interface stamp
    // differs from the App's, and a second init; on any failure it throws and stays not initialised.
    void init(void* library = nullptr);
    // The same over exports that are already bound (tests give fake ones).
    void initWithWire(const TaveloCoreWire& wire);

    bool isInitialized() const { return _api != nullptr; }

    // The API implementation; throws the not-initialised state error before init() has completed.
    TaveloCoreApiImpl& api() const;

private:
    std::unique_ptr<TaveloCoreApiImpl> _api;
};

} // namespace tavelo::bridge
