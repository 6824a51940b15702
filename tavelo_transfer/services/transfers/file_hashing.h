#pragma once

#include "services/transfers/native_file_hasher.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tavelo::lan::ProtocolSecurity {

// Bytes per read of a file being hashed.
inline constexpr qint64 kHashBlockBytes = 16 * 1024 * 1024;

// SHA-256 of a file's whole content (64 lower-case hexadecimal characters). `progress` gets the bytes hashed
// by each block, in order, before the result. Through the native hasher when `native` (the native core's, unless
// given) can open the file, else in process on a worker thread. Throws TransferException when the file cannot
// be read.
QCoro::Task<QString> hashFile(
    QString path, std::function<void(qint64)> progress, NativeFileHasherFactory* native = &nativeCoreHashers());

} // namespace tavelo::lan::ProtocolSecurity
