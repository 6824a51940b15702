#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace tavelo::lan {

// The native core's incremental SHA-256 hasher of one file, as the LAN engine uses it. Every call may
// throw (the native core's error text, or a state error when the library is not loaded).
class NativeFileHasher {
public:
    // Releases the native handle.
    virtual ~NativeFileHasher() = default;
    // Reads and hashes up to `maxBytes` more bytes; gives how many, 0 at the end of the file.
    virtual QCoro::Task<qint64> read(qint64 maxBytes) = 0;
    // The digest of everything read so far, 64 lower-case hexadecimal characters.
    virtual QString finish() = 0;
};

// Opens native hashers; throws when the native core cannot hash the file (or is not loaded).
class NativeFileHasherFactory {
public:
    virtual ~NativeFileHasherFactory() = default;
    virtual std::unique_ptr<NativeFileHasher> open(const QString& path) = 0;
};

// Opens hashers of the native core; one per process.
NativeFileHasherFactory& nativeCoreHashers();

} // namespace tavelo::lan
